#include "messages/events.h"

#include <cxxabi.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>

#include "base/excerpt.h"
#include "messages/event_list.h"

namespace tabulon::messages {
namespace {

std::atomic<FatalEnd> g_fatal_end{nullptr};

// Programming errors end the program: one line on standard error and exit code 101, through the
// program's one fatal path when the shell has handed it in. No abort: nothing but that line should
// reach the user.
[[noreturn]] void fatal(const std::string& message) {
  const std::string line = "fatal: " + message;
  if (const FatalEnd end = g_fatal_end.load()) end(line);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  ::_exit(kFatalExitCode);
}

std::string readable_type_name(std::type_index identity) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(identity.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(identity.name());
}

PayloadType identify(const EventBinding& binding) {
  wire::types::TypeCollection scratch;
  return binding.payload_type_id(scratch);
}

// The program's event for a payload the registry lacks, so the message can name it.
std::optional<std::string> bound_event_name(std::type_index identity) {
  for (const EventBinding& binding : event_list().bindings()) {
    if (identify(binding).identity == identity) return binding.name;
  }
  return std::nullopt;
}

[[noreturn]] void payload_not_registered(std::type_index identity) {
  const std::string type = readable_type_name(identity);
  if (std::optional<std::string> event = bound_event_name(identity)) {
    fatal("event `" + *event + "` (payload " + type + ") is not in the typed-event registry");
  }
  fatal("payload type " + type + " is bound to no event");
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '/' || c == ':' || c == '_';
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

const EventBinding* EventList::find(std::string_view name) const {
  for (const EventBinding& binding : bindings_) {
    if (binding.name == name) return &binding;
  }
  return nullptr;
}

void EventRegistry::insert(const EventList& events) {
  std::unique_lock lock(mutex_);
  for (const EventBinding& binding : events.bindings()) {
    const std::type_index identity = identify(binding).identity;
    auto [entry, inserted] = names_.emplace(identity, binding.name);
    if (!inserted && entry->second != binding.name) {
      fatal("payload " + readable_type_name(identity) + " of event `" + binding.name +
            "` is already bound to event `" + entry->second + "`");
    }
  }
}

std::optional<std::string_view> EventRegistry::event_name(std::type_index payload) const {
  std::shared_lock lock(mutex_);
  auto it = names_.find(payload);
  if (it == names_.end()) return std::nullopt;
  return std::string_view(it->second);
}

std::shared_ptr<EventRegistry> mount_event_registry(base::ManagedState& state, const EventList& events) {
  std::shared_ptr<EventRegistry> registry = state.try_get<EventRegistry>();
  if (!registry) {
    state.manage(std::make_shared<EventRegistry>());
    // Another thread may have won the race; either way the registered one is used.
    registry = state.try_get<EventRegistry>();
  }
  registry->insert(events);
  return registry;
}

bool is_legal_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!is_name_char(c)) return false;
  }
  return true;
}

namespace detail {
namespace {

// The bound event name of a payload type, checked; a type without a binding is fatal.
base::Expected<std::string_view, EmitError> checked_event_name(const AppHandle& app, std::type_index identity) {
  const std::shared_ptr<EventRegistry> registry = app.state ? app.state->try_get<EventRegistry>() : nullptr;
  if (!registry) fatal("the typed-event registry is not mounted; the set-up step has not run");

  const std::optional<std::string_view> found = registry->event_name(identity);
  if (!found) payload_not_registered(identity);
  if (!is_legal_event_name(*found)) return base::unexpected(EmitError::illegal_name(std::string(*found)));
  return *found;
}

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

EmitResult emit_payload(const AppHandle& app, std::type_index identity, const void* payload,
                        WritePayload write) {
  const auto name = checked_event_name(app, identity);
  if (!name) return base::unexpected(name.error());

  SharedJson json;
  try {
    wire::JsonWriter writer;
    write(writer, payload);
    json = shared_json(std::move(writer).text());
  } catch (const std::exception& e) {
    return base::unexpected(EmitError::serialisation(e.what()));
  }
  return deliver(app, *name, json);
}

EmitResult emit_payload_json(const AppHandle& app, std::type_index identity, const SharedJson& json) {
  const auto name = checked_event_name(app, identity);
  if (!name) return base::unexpected(name.error());
  return deliver(app, *name, json);
}

}  // namespace detail
}  // namespace tabulon::messages
