// What the shell does with the messages a page posts to the bridge (docs/page-bridge.md): one
// handler per kind. An invoke goes to the command dispatcher, or to the shell's own operations
// when its name is "plugin:…"; a listen or an emit is checked against the windows' permissions
// first. Knows no GTK: the pages are a PageSink and the windows' own operations a function, so
// tests drive it with fakes. Call it from one thread (the main thread), in the order each page
// posted its messages.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/dispatcher.h"
#include "commands/invoke_call.h"
#include "config/window_permissions.h"
#include "shell/bridge/listener_registry.h"
#include "shell/bridge/page_event_host.h"
#include "shell/bridge/page_messages.h"
#include "wire/expected.h"
#include "wire/json_reader.h"

namespace tabulon::shell::bridge {

// The one reply an invoke owes its page. The command's responder answers through it; a call that
// is released unanswered is answered "command <name> ended without an answer" when the last owner
// lets it go, on whichever thread that is.
class PendingAnswer {
 public:
  PendingAnswer(std::shared_ptr<PageSink> pages, PageId page, std::uint32_t id, std::string command);
  PendingAnswer(const PendingAnswer&) = delete;
  PendingAnswer& operator=(const PendingAnswer&) = delete;
  ~PendingAnswer();

  // A responder whose answer becomes this call's reply.
  static commands::Responder responder(std::shared_ptr<PendingAnswer> answer);
  void send(bool ok, std::string_view value_json);
  bool answered() const { return answered_; }

 private:
  std::shared_ptr<PageSink> pages_;
  PageId page_;
  std::uint32_t id_;
  std::string command_;
  std::atomic<bool> answered_{false};
};

// The page that posted a message.
struct PostingPage {
  PageId page = 0;
  std::string label;      // its window's label
  bool own_page = false;  // whether it shows one of the program's own pages
};

class PageRouter {
 public:
  using Dispatch = std::function<commands::DispatchOutcome(commands::InvokeCall)>;
  // Runs a shell operation, allowed already, on the window of `page`: the reply value as JSON or
  // the rejection text; empty when the page has no window any more (then nothing is answered).
  using ShellOperation = std::function<std::optional<wire::Expected<std::string, std::string>>(
      PageId page, std::string_view operation, const wire::Json& payload)>;

  PageRouter(const config::PermissionTable& permissions, std::shared_ptr<ListenerRegistry> listeners,
             std::shared_ptr<PageSink> pages, std::shared_ptr<PageEventHost> events, ShellOperation shell_operation);

  void set_dispatch(Dispatch dispatch) { dispatch_ = std::move(dispatch); }

  // One posted text: parsed, refused (and logged, and answered when it is an invoke with a
  // readable id) or handed to the handler of its kind.
  void on_message(const PostingPage& from, std::string text);

 private:
  void on_invoke(const PostingPage& from, InvokeMessage& message);
  void on_shell_operation(const PostingPage& from, const InvokeMessage& message);
  void on_listen(const PostingPage& from, const ListenMessage& message);
  void on_unlisten(const PostingPage& from, const UnlistenMessage& message);
  void on_emit(const PostingPage& from, const EmitMessage& message);
  void reply(PageId page, std::uint32_t id, bool ok, std::string_view value_json);

  const config::PermissionTable& permissions_;
  std::shared_ptr<ListenerRegistry> listeners_;
  std::shared_ptr<PageSink> pages_;
  std::shared_ptr<PageEventHost> events_;
  ShellOperation shell_operation_;
  Dispatch dispatch_;
};

}  // namespace tabulon::shell::bridge
