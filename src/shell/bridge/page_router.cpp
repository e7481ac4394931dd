/*
 * Carries each posted text from parsing to the handler of its kind, and sends the answers back
 * through the page sink. A call first takes a place in its page's allowance; the place travels
 * with the call into its reply, so it stays taken while the answer is pending. Shell operations
 * and listens are answered within the handler, dispatched commands through a shared
 * `PendingAnswer` that may outlive it. The allowances and refusal records have no lock of their
 * own, so messages and `forget_page` must come from one thread.
 */
#include "shell/bridge/page_router.h"

#include <chrono>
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

namespace {

// "256 calls, 64 MiB"
std::string bound_text(const Bound& bound, std::string_view things, std::string_view sized_by) {
  const std::size_t kib = std::size_t{1} << 10;
  const std::size_t mib = std::size_t{1} << 20;
  std::string size;
  // The largest unit that divides the size exactly is used, so the figure is never rounded: 65536
  // gives "64 KiB", but 1536 stays "1536 bytes".
  if (bound.bytes % mib == 0) {
    size = std::to_string(bound.bytes / mib) + " MiB";
  } else if (bound.bytes % kib == 0) {
    size = std::to_string(bound.bytes / kib) + " KiB";
  } else {
    size = std::to_string(bound.bytes) + " bytes";
  }
  return std::to_string(bound.count) + " " + std::string(things) + ", " + size + std::string(sized_by);
}

}  // namespace

// Built from the same constant as the page's allowance, so the text cannot drift from the bound.
// It is also the same on each call, which lets refusals that follow one another merge while they
// wait.
std::string waiting_calls_refusal() {
  return "Call refused: the page already has the most calls waiting for their answers that a page may have (" +
         bound_text(kWaitingCalls, "calls", " of messages") + ")";
}

std::string listeners_refusal() {
  return "Listener refused: the page already has the most listeners that a page may have (" +
         bound_text(kListeners, "listeners", " of event names") + ")";
}

PendingAnswer::PendingAnswer(std::shared_ptr<PageSink> pages, PageId page, std::uint32_t id, std::string command,
                             Place held)
    : pages_(std::move(pages)), page_(page), id_(id), command_(std::move(command)), held_(std::move(held)) {}

PendingAnswer::~PendingAnswer() {
  if (!answered_) send(false, wire::json_string("command " + command_ + " ended without an answer"));
}

commands::Responder PendingAnswer::responder(std::shared_ptr<PendingAnswer> answer) {
  // The closure owns a share of the answer, so the call stays open while the responder lives, and
  // dropping the last share runs the destructor above.
  return commands::Responder(
      [answer = std::move(answer)](commands::Reply reply) { answer->send(reply.ok, reply.json); });
}

void PendingAnswer::send(bool ok, std::string_view value_json) {
  // Marked before sending, so that neither the destructor nor `on_invoke` adds a second reply.
  answered_ = true;
  // Once the event loop has ended there is no page left to answer.
  (void)pages_->send_text(page_, reply_message(id_, ok, value_json), std::move(held_));
}

// `permissions` is kept by reference and must outlive the router. `clock` reaches only the records
// of refused messages; the reports of passed bounds read the steady clock themselves. Until
// `set_dispatch` is called, an invoke outside the shell's operations is answered as command not
// found.
PageRouter::PageRouter(const config::PermissionTable& permissions, std::shared_ptr<ListenerRegistry> listeners,
                       std::shared_ptr<PageSink> pages, std::shared_ptr<PageEventHost> events,
                       ShellOperation shell_operation, const Clock& clock)
    : permissions_(permissions),
      listeners_(std::move(listeners)),
      pages_(std::move(pages)),
      events_(std::move(events)),
      shell_operation_(std::move(shell_operation)),
      refused_messages_(clock) {}

void PageRouter::on_message(const PostingPage& from, std::string text) {
  // A flood of refused messages that has stopped is told by the next message of any kind.
  refused_messages_.tell_ended();
  // Checked before parsing, so text from a foreign page is never read, and its calls get no
  // answer.
  if (!from.own_page) {
    refused_messages_.foreign.record({{"window", from.label}});
    return;
  }
  // The length as posted, whitespace included, is what a call is charged against its page's byte
  // bound.
  const std::size_t bytes = text.size();
  auto parsed = parse_page_message(text);
  if (!parsed) {
    const Refusal& refusal = parsed.error();
    refused_messages_.malformed.record({{"window", from.label}, {"reason", refusal.reason}});
    // A malformed invoke takes no place in the allowance: it is answered here and never runs.
    if (refusal.reply_id) refuse(from.page, *refusal.reply_id, wire::json_string(refusal.reason));
    return;
  }
  std::visit(
      [&](auto& message) {
        using Kind = std::decay_t<decltype(message)>;
        if constexpr (std::is_same_v<Kind, InvokeMessage>) {
          on_invoke(from, message, bytes);
        } else if constexpr (std::is_same_v<Kind, ListenMessage>) {
          on_listen(from, message, bytes);
        } else if constexpr (std::is_same_v<Kind, UnlistenMessage>) {
          on_unlisten(from, message);
        } else {
          // A new kind of message without a branch of its own stops the build here instead of
          // being treated as an emit.
          static_assert(std::is_same_v<Kind, EmitMessage>);
          on_emit(from, message);
        }
      },
      *parsed);
}

// Listeners are not removed here. A later message under the same id would start with fresh
// allowances.
void PageRouter::forget_page(PageId page) { allowances_.erase(page); }

PageRouter::RefusedMessages::RefusedMessages(const Clock& clock)
    : foreign(log::Level::Warn, kShellTarget,
              "dropped a bridge message from a page that is not one of the program's own", kRefusedMessageLogLimit,
              clock),
      malformed(log::Level::Warn, kShellTarget, "refused a malformed bridge message", kRefusedMessageLogLimit, clock),
      listener(log::Level::Warn, kShellTarget, "refused an event listener", kRefusedMessageLogLimit, clock),
      emit(log::Level::Warn, kShellTarget, "refused an event from a page", kRefusedMessageLogLimit, clock) {}

void PageRouter::RefusedMessages::tell_ended() {
  foreign.tell_ended();
  malformed.tell_ended();
  listener.tell_ended();
  emit.tell_ended();
}

// The first use creates the page's entry with both allowances empty of calls and emits.
PageRouter::PageAllowances& PageRouter::allowances(PageId page) { return allowances_[page]; }

void PageRouter::refused_beyond_bound(log::FailureReport& report, const PostingPage& from, std::string_view what) {
  // A count of zero means no line is due yet; otherwise one line stands for that many refusals.
  if (const std::size_t count = report.failed(std::chrono::steady_clock::now()); count > 0) {
    log::warn(kShellTarget, "refused what a page asked beyond its bound",
              {{"window", from.label}, {"refused", std::string(what)}, {"count", std::to_string(count)}});
  }
}

// An empty result means the call has already been logged and refused, so the caller must return
// without answering it again. The refusal itself carries no place, since none was free.
Place PageRouter::take_call_place(const PostingPage& from, std::uint32_t id, std::size_t bytes) {
  Place held = allowances(from.page).calls->take(bytes);
  if (!held) {
    refused_beyond_bound(refusals_.calls, from, "call");
    refuse(from.page, id, wire::json_string(waiting_calls_refusal()));
  }
  return held;
}

void PageRouter::on_invoke(const PostingPage& from, InvokeMessage& message, std::size_t bytes) {
  Place held = take_call_place(from, message.id, bytes);
  if (!held) return;
  probe::record("invoke", from.label, message.cmd);
  // Shell operations branch off after taking their place, so they count towards the same bound as
  // commands, but they never reach the dispatcher.
  if (message.cmd.starts_with(config::kShellOperationPrefix)) return on_shell_operation(from, message, std::move(held));
  auto answer = std::make_shared<PendingAnswer>(pages_, from.page, message.id, message.cmd, std::move(held));
  // The payload is moved, but the command name is copied, because the not-found text below still
  // needs it. The local `answer` keeps the call open through the dispatch, so the destructor's
  // reply cannot come before the outcome has been looked at.
  commands::InvokeCall call{message.cmd, std::move(message.payload), commands::CallingWindow{from.label},
                            PendingAnswer::responder(answer), std::make_shared<PageChannels>(pages_, from.page)};
  const auto outcome = dispatch_ ? dispatch_(std::move(call)) : commands::DispatchOutcome::NotHandled;
  // The responder may have been used even though the outcome is NotHandled; this check keeps the
  // page from getting two replies.
  if (outcome == commands::DispatchOutcome::NotHandled && !answer->answered()) {
    answer->send(false, wire::json_string(commands::command_not_found_text(message.cmd)));
  }
}

void PageRouter::on_shell_operation(const PostingPage& from, const InvokeMessage& message, Place held) {
  auto allowed = permissions_.check(message.cmd, from.label, from.label, true);
  if (!allowed) return reply(from.page, message.id, false, wire::json_string(allowed.error()), std::move(held));
  auto result = shell_operation_ ? shell_operation_(from.page, message.cmd, message.payload) : std::nullopt;
  // No reply takes the place along, so it is given up on return.
  if (!result) return;  // the window has gone, and its page with it
  // The first star opens the optional, the second the expected value, which is JSON already and
  // goes out as it is. The error below is plain text and has to be quoted.
  if (*result) return reply(from.page, message.id, true, **result, std::move(held));
  reply(from.page, message.id, false, wire::json_string(result->error()), std::move(held));
}

void PageRouter::on_listen(const PostingPage& from, const ListenMessage& message, std::size_t bytes) {
  // A listen that asks for an answer is a call like an invoke until the page has taken its answer.
  Place held;
  // Without an id the listen takes no place among the calls, and its refusals reach only the log.
  if (message.id) {
    held = take_call_place(from, *message.id, bytes);
    if (!held) return;
  }
  // A refusal fails the page's promise with its reason; the log keeps a line of it too.
  auto allowed = permissions_.check("plugin:event|listen", from.label, from.label, true);
  // The name is checked only once the permission holds, so a page without it is told about the
  // permission and not the name.
  if (allowed && !messages::is_legal_event_name(message.event)) {
    allowed = base::unexpected(messages::EmitError::illegal_name(message.event).display());
  }
  if (!allowed) {
    refused_messages_.listener.record({{"window", from.label}, {"event", base::excerpt(message.event)}});
    if (message.id) reply(from.page, *message.id, false, wire::json_string(allowed.error()), std::move(held));
    return;
  }
  // Registering can still fail on the page's listener bound, which is separate from the call place
  // taken above.
  if (!listeners_->listen(from.page, message.event, message.handler)) {
    refused_beyond_bound(refusals_.listeners, from, "listener");
    if (message.id) reply(from.page, *message.id, false, wire::json_string(listeners_refusal()), std::move(held));
    return;
  }
  probe::record("listen", from.label, message.event);
  // Sent after the registration, so a page that sees the success already has its listener in
  // place.
  if (message.id) reply(from.page, *message.id, true, "null", std::move(held));
}

void PageRouter::on_unlisten(const PostingPage& from, const UnlistenMessage& message) {
  // An unlisten carries no id, so the page gets no answer whatever the registry finds.
  listeners_->unlisten(from.page, message.event, message.handler);
}

void PageRouter::on_emit(const PostingPage& from, const EmitMessage& message) {
  // An emit has no id either, so both refusals show up only in the log, under one record.
  if (!permissions_.check("plugin:event|emit", from.label, from.label, true) ||
      !messages::is_legal_event_name(message.event)) {
    refused_messages_.emit.record({{"window", from.label}, {"event", base::excerpt(message.event)}});
    return;
  }
  // Written once and shared by the receiving pages. The replace handler puts U+FFFD for invalid
  // UTF-8, where the default would throw.
  const SharedJson payload = shared_json(message.payload.dump(-1, ' ', false, wire::Json::error_handler_t::replace));
  // Held by every delivery of it until the last page that listens has taken it.
  const Place held = allowances(from.page).emits->take(payload->size());
  if (!held) return refused_beyond_bound(refusals_.emits, from, "event");
  // A page that can no longer be reached has nobody to tell; the event goes to the others as far
  // as the host got.
  (void)events_->deliver_held(message.event, payload, held);
}

void PageRouter::refuse(PageId page, std::uint32_t id, std::string value_json) {
  // Once the event loop has ended there is no page left to answer.
  (void)pages_->send_refusal(page, id, std::move(value_json));
}

void PageRouter::reply(PageId page, std::uint32_t id, bool ok, std::string_view value_json, Place held) {
  // Once the event loop has ended there is no page left to answer.
  (void)pages_->send_text(page, reply_message(id, ok, value_json), std::move(held));
}

}  // namespace tabulon::shell::bridge
