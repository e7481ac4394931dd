/*
 * Connects emitting code on any thread to one process-wide subscriber. Installation publishes a
 * pointer that the emitting calls read without a lock. Entered spans sit on a stack of the
 * emitting thread, and each record points to that stack while the subscriber handles it.
 */
#include "platform/log/log.h"

#include <atomic>
#include <mutex>

namespace tabulon::log {
namespace {

// Set once and never released: records may be emitted by any thread until the process ends,
// so the subscriber must outlive every static destructor too.
std::atomic<Subscriber*> g_subscriber{nullptr};
std::mutex g_install_mutex;

thread_local std::vector<std::shared_ptr<const SpanContext>> t_spans;

}  // namespace

namespace detail {
// The installed subscriber's owner, never released (external, so it stays a visible root).
std::shared_ptr<Subscriber>* g_kept_subscriber = nullptr;
}  // namespace detail

bool install_subscriber(std::shared_ptr<Subscriber> subscriber, std::string* error) {
  // The lock makes check and store one step, so of two simultaneous installs one gets the error.
  std::lock_guard lock(g_install_mutex);
  if (g_subscriber.load() != nullptr) {
    if (error) *error = "a process-wide log subscriber is already installed";
    return false;
  }
  if (!subscriber) {
    if (error) *error = "no log subscriber given";
    return false;
  }
  detail::g_kept_subscriber = new std::shared_ptr<Subscriber>(std::move(subscriber));
  // The release store pairs with the acquire loads: a thread that sees the pointer also sees the
  // finished subscriber.
  g_subscriber.store(detail::g_kept_subscriber->get(), std::memory_order_release);
  return true;
}

bool enabled(Level level, std::string_view target) {
  Subscriber* subscriber = g_subscriber.load(std::memory_order_acquire);
  return subscriber != nullptr && subscriber->enabled(level, target);
}

void emit(Level level, std::string_view target, std::string_view message, const Fields& fields) {
  Subscriber* subscriber = g_subscriber.load(std::memory_order_acquire);
  if (subscriber == nullptr || !subscriber->enabled(level, target)) return;
  // The record only borrows its texts, fields and span stack, so a subscriber must copy whatever
  // it keeps after write returns.
  Record record{level, target, message, &fields, &t_spans};
  subscriber->write(record);
}

Span::Span(std::string name, Level level, std::string target, Fields fields)
    : context_(std::make_shared<const SpanContext>(SpanContext{std::move(name), std::move(fields)})),
      level_(level),
      target_(std::move(target)) {}

Span::Entered Span::enter() const {
  // A guard for a filtered span removes nothing, as nothing was pushed.
  if (!enabled(level_, target_)) return Entered(false);
  t_spans.push_back(context_);
  return Entered(true);
}

Span::Entered::~Entered() {
  // Removes the innermost span, whichever it is, so guards must end on the thread that entered and
  // in reverse order.
  if (pushed_ && !t_spans.empty()) t_spans.pop_back();
}

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Trace: return "TRACE";
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warn: return "WARN";
    case Level::Error: return "ERROR";
  }
  return "INFO";
}

}  // namespace tabulon::log
