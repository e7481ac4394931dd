// What the shell does with the messages a page posts to the bridge (docs/page-bridge.md): one
// handler per kind. An invoke goes to the command dispatcher, or to the shell's own operations
// when its name is "plugin:…"; a listen or an emit is checked against the windows' permissions
// first. Each page is held to its bounds (page_bounds.h): a call, a listener or an emit beyond one
// is refused at once, a call or a listen with an answer that says so. Knows no GTK: the pages are a
// PageSink and the windows' own operations a function, so tests drive it with fakes. Call it from
// one thread (the main thread), in the order each page posted its messages.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "commands/dispatcher.h"
#include "commands/invoke_call.h"
#include "config/window_permissions.h"
#include "platform/log/failure_report.h"
#include "platform/log/limited_record.h"
#include "shell/bridge/allowance.h"
#include "shell/bridge/listener_registry.h"
#include "shell/bridge/page_bounds.h"
#include "shell/bridge/page_event_host.h"
#include "shell/bridge/page_messages.h"
#include "shell/log_targets.h"
#include "wire/json_reader.h"

namespace tabulon::shell::bridge {

// The one reply an invoke owes its page. The command's responder answers through it; a call that
// is released unanswered is answered "command <name> ended without an answer" when the last owner
// lets it go, on whichever thread that is. The reply keeps the call's place in the page's bound
// until the page has taken it.
class PendingAnswer {
 public:
  PendingAnswer(std::shared_ptr<PageSink> pages, PageId page, std::uint32_t id, std::string command,
                Place held = nullptr);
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
  Place held_;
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
  using ShellOperation = std::function<std::optional<base::Expected<std::string, std::string>>(
      PageId page, std::string_view operation, const wire::Json& payload)>;

  using Clock = log::LimitedRecord::Clock;

  // `clock` times the limits on the log's records of refused messages.
  PageRouter(const config::PermissionTable& permissions, std::shared_ptr<ListenerRegistry> listeners,
             std::shared_ptr<PageSink> pages, std::shared_ptr<PageEventHost> events, ShellOperation shell_operation,
             const Clock& clock = std::chrono::steady_clock::now);

  void set_dispatch(Dispatch dispatch) { dispatch_ = std::move(dispatch); }

  // One posted text: parsed, refused (and logged, and answered when it is an invoke with a
  // readable id) or handed to the handler of its kind.
  void on_message(const PostingPage& from, std::string text);
  // The page has gone (closed or reloaded): its bounds go with it.
  void forget_page(PageId page);

 private:
  // A page's bounds on what waits for it. Its listeners are bounded by the registry.
  struct PageAllowances {
    std::shared_ptr<Allowance> calls = std::make_shared<Allowance>(kWaitingCalls);
    std::shared_ptr<Allowance> emits = std::make_shared<Allowance>(kWaitingEmits);
  };
  // What was refused for passing a bound, told at most once a second with a count.
  struct BoundRefusals {
    log::FailureReport calls;
    log::FailureReport listeners;
    log::FailureReport emits;
  };
  // The records of messages refused for what they are: a page can post them without end, so each
  // kind has its first records of an interval written and the rest counted.
  struct RefusedMessages {
    explicit RefusedMessages(const Clock& clock);
    void tell_ended();

    log::LimitedRecord foreign;
    log::LimitedRecord malformed;
    log::LimitedRecord listener;
    log::LimitedRecord emit;
  };

  void on_invoke(const PostingPage& from, InvokeMessage& message, std::size_t bytes);
  void on_shell_operation(const PostingPage& from, const InvokeMessage& message, Place held);
  void on_listen(const PostingPage& from, const ListenMessage& message, std::size_t bytes);
  void on_unlisten(const PostingPage& from, const UnlistenMessage& message);
  void on_emit(const PostingPage& from, const EmitMessage& message);
  void reply(PageId page, std::uint32_t id, bool ok, std::string_view value_json, Place held = nullptr);
  // The shell's own refusal of a call it does not run: beyond the page's bound, or unreadable.
  void refuse(PageId page, std::uint32_t id, std::string value_json);
  // A place for the call `id` among the page's calls that wait, or none: then it is refused.
  Place take_call_place(const PostingPage& from, std::uint32_t id, std::size_t bytes);
  PageAllowances& allowances(PageId page);
  void refused_beyond_bound(log::FailureReport& report, const PostingPage& from, std::string_view what);

  const config::PermissionTable& permissions_;
  std::shared_ptr<ListenerRegistry> listeners_;
  std::shared_ptr<PageSink> pages_;
  std::shared_ptr<PageEventHost> events_;
  ShellOperation shell_operation_;
  Dispatch dispatch_;
  std::map<PageId, PageAllowances> allowances_;
  BoundRefusals refusals_;
  RefusedMessages refused_messages_;
};

// The answers to what passes a bound.
std::string waiting_calls_refusal();
std::string listeners_refusal();

}  // namespace tabulon::shell::bridge
