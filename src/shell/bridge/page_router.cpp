#include "shell/bridge/page_router.h"

#include <type_traits>
#include <variant>

#include "base/excerpt.h"
#include "commands/command_arguments.h"
#include "messages/events.h"
#include "platform/log/log.h"
#include "shell/bridge/page_channels.h"
#include "shell/log_targets.h"
#include "shell/test_probe.h"
#include "wire/json_writer.h"

namespace tabulon::shell::bridge {

PendingAnswer::PendingAnswer(std::shared_ptr<PageSink> pages, PageId page, std::uint32_t id, std::string command)
    : pages_(std::move(pages)), page_(page), id_(id), command_(std::move(command)) {}

PendingAnswer::~PendingAnswer() {
  if (!answered_) send(false, wire::json_string("command " + command_ + " ended without an answer"));
}

commands::Responder PendingAnswer::responder(std::shared_ptr<PendingAnswer> answer) {
  return commands::Responder(
      [answer = std::move(answer)](commands::Reply reply) { answer->send(reply.ok, reply.json); });
}

void PendingAnswer::send(bool ok, std::string_view value_json) {
  answered_ = true;
  // Once the event loop has ended there is no page left to answer.
  (void)pages_->send_text(page_, reply_message(id_, ok, value_json));
}

PageRouter::PageRouter(const config::PermissionTable& permissions, std::shared_ptr<ListenerRegistry> listeners,
                       std::shared_ptr<PageSink> pages, std::shared_ptr<PageEventHost> events,
                       ShellOperation shell_operation)
    : permissions_(permissions),
      listeners_(std::move(listeners)),
      pages_(std::move(pages)),
      events_(std::move(events)),
      shell_operation_(std::move(shell_operation)) {}

void PageRouter::on_message(const PostingPage& from, std::string text) {
  if (!from.own_page) {
    log::warn(kShellTarget, "dropped a bridge message from a page that is not one of the program's own",
              {{"window", from.label}});
    return;
  }
  auto parsed = parse_page_message(text);
  if (!parsed) {
    const Refusal& refusal = parsed.error();
    log::warn(kShellTarget, "refused a malformed bridge message", {{"window", from.label}, {"reason", refusal.reason}});
    if (refusal.reply_id) reply(from.page, *refusal.reply_id, false, wire::json_string(refusal.reason));
    return;
  }
  std::visit(
      [&](auto& message) {
        using Kind = std::decay_t<decltype(message)>;
        if constexpr (std::is_same_v<Kind, InvokeMessage>) {
          on_invoke(from, message);
        } else if constexpr (std::is_same_v<Kind, ListenMessage>) {
          on_listen(from, message);
        } else if constexpr (std::is_same_v<Kind, UnlistenMessage>) {
          on_unlisten(from, message);
        } else {
          static_assert(std::is_same_v<Kind, EmitMessage>);
          on_emit(from, message);
        }
      },
      *parsed);
}

void PageRouter::on_invoke(const PostingPage& from, InvokeMessage& message) {
  probe::record("invoke", from.label, message.cmd);
  if (message.cmd.starts_with(config::kShellOperationPrefix)) return on_shell_operation(from, message);
  auto answer = std::make_shared<PendingAnswer>(pages_, from.page, message.id, message.cmd);
  commands::InvokeCall call{message.cmd, std::move(message.payload), commands::CallingWindow{from.label},
                            PendingAnswer::responder(answer), std::make_shared<PageChannels>(pages_, from.page)};
  const auto outcome = dispatch_ ? dispatch_(std::move(call)) : commands::DispatchOutcome::NotHandled;
  if (outcome == commands::DispatchOutcome::NotHandled && !answer->answered()) {
    answer->send(false, wire::json_string(commands::command_not_found_text(message.cmd)));
  }
}

void PageRouter::on_shell_operation(const PostingPage& from, const InvokeMessage& message) {
  auto allowed = permissions_.check(message.cmd, from.label, from.label, true);
  if (!allowed) return reply(from.page, message.id, false, wire::json_string(allowed.error()));
  auto result = shell_operation_ ? shell_operation_(from.page, message.cmd, message.payload) : std::nullopt;
  if (!result) return;  // the window has gone, and its page with it
  if (*result) return reply(from.page, message.id, true, **result);
  reply(from.page, message.id, false, wire::json_string(result->error()));
}

void PageRouter::on_listen(const PostingPage& from, const ListenMessage& message) {
  // A refusal fails the page's promise with its reason; the log keeps a line of it too.
  auto allowed = permissions_.check("plugin:event|listen", from.label, from.label, true);
  if (allowed && !messages::is_legal_event_name(message.event)) {
    allowed = wire::unexpected(messages::EmitError::illegal_name(message.event).display());
  }
  if (!allowed) {
    log::warn(kShellTarget, "refused an event listener",
              {{"window", from.label}, {"event", base::excerpt(message.event)}});
    if (message.id) reply(from.page, *message.id, false, wire::json_string(allowed.error()));
    return;
  }
  probe::record("listen", from.label, message.event);
  listeners_->listen(from.page, message.event, message.handler);
  if (message.id) reply(from.page, *message.id, true, "null");
}

void PageRouter::on_unlisten(const PostingPage& from, const UnlistenMessage& message) {
  listeners_->unlisten(from.page, message.event, message.handler);
}

void PageRouter::on_emit(const PostingPage& from, const EmitMessage& message) {
  if (!permissions_.check("plugin:event|emit", from.label, from.label, true) ||
      !messages::is_legal_event_name(message.event)) {
    log::warn(kShellTarget, "refused an event from a page",
              {{"window", from.label}, {"event", base::excerpt(message.event)}});
    return;
  }
  const std::string payload = message.payload.dump(-1, ' ', false, wire::Json::error_handler_t::replace);
  // A page that can no longer be reached has nobody to tell; the event goes to the others as far
  // as the host got.
  (void)events_->deliver_to_pages(message.event, payload);
}

void PageRouter::reply(PageId page, std::uint32_t id, bool ok, std::string_view value_json) {
  // Once the event loop has ended there is no page left to answer.
  (void)pages_->send_text(page, reply_message(id, ok, value_json));
}

}  // namespace tabulon::shell::bridge
