/*
 * Carries an event from its payload to the pages: the name is checked, the payload is written as
 * JSON once, and the text goes to the host in the AppHandle. Failures on that path come back as an
 * EmitError; a std::exception from the writer or the host is caught and turned into one. Binding a
 * name twice, or a payload that does not describe itself as a named type, ends the process
 * instead, through a handler held in one atomic pointer that the threads share.
 */
#include "messages/events.h"

#include <cxxabi.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "base/excerpt.h"

namespace tabulon::messages {
namespace {

std::atomic<FatalEnd> g_fatal_end{nullptr};

// Programming errors end the program: one line on standard error and exit code 101, through the
// program's one fatal path when the shell has handed it in. No abort: nothing but that line should
// reach the user.
[[noreturn]] void fatal(const std::string& message) {
  const std::string line = "fatal: " + message;
  // Loaded once, so the pointer tested is the one called. An end that is set does not return; with
  // none set, the lines below do the work.
  if (const FatalEnd end = g_fatal_end.load()) end(line);
  std::fprintf(stderr, "%s\n", line.c_str());
  // _exit runs no atexit handlers or static destructors and need not flush stdio buffers, hence
  // the explicit flush.
  std::fflush(stderr);
  ::_exit(kFatalExitCode);
}

std::string readable_type_name(std::type_index identity) {
  int status = 0;
  // __cxa_demangle returns a malloc'ed buffer, which must go back through free. On failure the
  // mangled name is used.
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(identity.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(identity.name());
}

}  // namespace

void set_fatal_end(FatalEnd end) { g_fatal_end.store(end); }

std::string EmitError::display() const {
  switch (kind) {
    case Kind::IllegalName:
      // The name may be a page's, of any length.
      return "illegal event name `" + base::excerpt(detail) +
             "`: only letters, digits, `-`, `/`, `:` and `_` are allowed";
    case Kind::Serialisation:
      return "failed to serialise the event payload: " + detail;
    case Kind::Delivery:
      return "failed to deliver the event: " + detail;
  }
  return detail;
}

namespace detail {
void payload_not_named(std::type_index identity) {
  fatal("event payload " + readable_type_name(identity) + " does not describe itself as a named type");
}
}  // namespace detail

EventList::EventList(std::initializer_list<EventBinding> bindings) {
  for (const EventBinding& binding : bindings) add(binding);
}

void EventList::add(EventBinding binding) {
  if (find(binding.name) != nullptr) fatal("event `" + binding.name + "` is bound twice");
  bindings_.push_back(std::move(binding));
}

// A linear scan. The result points into the vector, so a later add may invalidate it.
const EventBinding* EventList::find(std::string_view name) const {
  for (const EventBinding& binding : bindings_) {
    if (binding.name == name) return &binding;
  }
  return nullptr;
}

namespace detail {
namespace {

EmitResult deliver(const AppHandle& app, std::string_view name, const SharedJson& json) {
  if (!app.events) return {};
  try {
    if (auto delivered = app.events->deliver_shared_to_pages(name, json); !delivered) {
      return base::unexpected(EmitError::delivery(std::move(delivered).error()));
    }
  } catch (const std::exception& e) {
    return base::unexpected(EmitError::delivery(e.what()));
  }
  return {};
}

}  // namespace

EmitResult emit_payload(const AppHandle& app, std::string_view name, const void* payload, WritePayload write) {
  if (!is_legal_event_name(name)) return base::unexpected(EmitError::illegal_name(std::string(name)));

  SharedJson json;
  try {
    wire::JsonWriter writer;
    write(writer, payload);
    json = shared_json(std::move(writer).text());
  } catch (const std::exception& e) {
    return base::unexpected(EmitError::serialisation(e.what()));
  }
  return deliver(app, name, json);
}

// `json` must not be null: the default deliver_shared_to_pages dereferences it. Its text is passed
// on without being parsed.
EmitResult emit_payload_json(const AppHandle& app, std::string_view name, const SharedJson& json) {
  if (!is_legal_event_name(name)) return base::unexpected(EmitError::illegal_name(std::string(name)));
  return deliver(app, name, json);
}

}  // namespace detail
}  // namespace tabulon::messages
