// Typed events: every payload type is bound to one event name, and emitting a payload writes it
// once as JSON and hands the same text to every listening page.
//
//   EventList      the builder's bindings (name + payload type), filled once at start
//   EventRegistry  the managed-state table from payload type to event name, read by every emit
//   emit_event     the one emit path every named emitter (emit_units_updated, …) is built on
//
// A missing registry or a payload type without a binding is a programming error: the program
// writes one line to standard error and ends the process with kFatalExitCode, through the end the
// shell hands in (set_fatal_end). Everything else is returned as an EmitError.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "messages/app_handle.h"
#include "wire/codec.h"
#include "base/expected.h"
#include "wire/json_writer.h"
#include "wire/type_description.h"

namespace tabulon::messages {

// The exit code of every fatal path of the program.
inline constexpr int kFatalExitCode = 101;

// How a programming error ends the process: given the whole line ("fatal: …"), it writes it to
// standard error and ends the process with kFatalExitCode, never returning. The desktop shell hands
// in its own, which drains the log first; until then the line is written and the process ends at
// once. Safe from any thread.
using FatalEnd = void (*)(std::string_view line);
void set_fatal_end(FatalEnd end);

struct EmitError {
  enum class Kind {
    IllegalName,    // detail: the event name
    Serialisation,  // detail: what the writer reported
    Delivery,       // detail: the host's cause
  };
  Kind kind = Kind::Delivery;
  std::string detail;

  static EmitError illegal_name(std::string name) { return {Kind::IllegalName, std::move(name)}; }
  static EmitError serialisation(std::string message) { return {Kind::Serialisation, std::move(message)}; }
  static EmitError delivery(std::string cause) { return {Kind::Delivery, std::move(cause)}; }

  // The text a command or request_all_state passes on to the page.
  std::string display() const;

  friend bool operator==(const EmitError&, const EmitError&) = default;
};

using EmitResult = base::Expected<void, EmitError>;

// A payload type's identity together with its entry in the type collection.
struct PayloadType {
  std::type_index identity;
  wire::types::TypeId description;
};

// Registers the payload's description (and every type it refers to) unless already present.
using PayloadTypeCallback = PayloadType (*)(wire::types::TypeCollection&);

namespace detail {
[[noreturn]] void payload_not_named(std::type_index identity);
}  // namespace detail

// The type callback of a binding: the payload must describe itself as a named type.
template <class Payload>
PayloadType payload_type_id(wire::types::TypeCollection& collection) {
  using wire::describe;
  const wire::types::TypeExpr expr = describe(collection, wire::Tag<Payload>{});
  if (expr.kind != wire::types::TypeExpr::Kind::Named) detail::payload_not_named(typeid(Payload));
  return {std::type_index(typeid(Payload)), expr.named};
}

// What an event's payload is: the whole current state of something, so that a newer one makes an
// older one stale (a page that has not taken the older one yet may get only the newer), or a report
// of something that happened, which is never dropped or merged.
enum class EventKind : std::uint8_t { Report, State };

struct EventBinding {
  std::string name;  // kebab-case: "position-updated"
  PayloadTypeCallback payload_type_id;
  EventKind kind = EventKind::Report;
};

template <class Payload>
EventBinding bind_event(std::string name, EventKind kind = EventKind::Report) {
  return {std::move(name), &payload_type_id<Payload>, kind};
}

// The bindings in the order they were added. Adding a second binding under one name is fatal,
// and the message names the event.
class EventList {
 public:
  EventList() = default;
  EventList(std::initializer_list<EventBinding> bindings);

  void add(EventBinding binding);
  const std::vector<EventBinding>& bindings() const { return bindings_; }
  const EventBinding* find(std::string_view name) const;

 private:
  std::vector<EventBinding> bindings_;
};

// Payload type → event name. Filled once by the set-up step, then only read; entries are never
// removed, so a returned name stays valid while the registry lives.
class EventRegistry {
 public:
  // Enters every binding under one write lock. A payload type bound under two names is fatal.
  void insert(const EventList& events);

  std::optional<std::string_view> event_name(std::type_index payload) const;

 private:
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::type_index, std::string> names_;
};

// The set-up step's operation: creates the registry in the managed state when it is not there
// yet, then enters one entry per binding of `events`.
std::shared_ptr<EventRegistry> mount_event_registry(base::ManagedState& state, const EventList& events);

// Event names may hold only ASCII letters, digits and "-", "/", ":", "_" (and are not empty).
bool is_legal_event_name(std::string_view name);

namespace detail {
using WritePayload = void (*)(wire::JsonWriter&, const void* payload);

// The emit path behind emit_event: look up, check the name, write once, deliver.
EmitResult emit_payload(const AppHandle& app, std::type_index identity, const void* payload,
                        WritePayload write);
// The same path for a payload its caller has already written.
EmitResult emit_payload_json(const AppHandle& app, std::type_index identity, const SharedJson& json);
}  // namespace detail

// Emits `payload` under its bound event name: to every open page listening for it, in the host's
// page order. Stops at the first failed delivery. Callable from
// any thread. With no event host installed there is nobody to deliver to, and the emit succeeds.
template <class Payload>
EmitResult emit_event(const AppHandle& app, const Payload& payload) {
  return detail::emit_payload(app, std::type_index(typeid(Payload)), &payload,
                              [](wire::JsonWriter& w, const void* p) {
                                using wire::write_json;
                                write_json(w, *static_cast<const Payload*>(p));
                              });
}

// Emits a `Payload` that its caller has already written as JSON, exactly as write_json writes it,
// and may hand out again: for the payloads that are kept written between emits.
template <class Payload>
EmitResult emit_written(const AppHandle& app, const SharedJson& json) {
  return detail::emit_payload_json(app, std::type_index(typeid(Payload)), json);
}

}  // namespace tabulon::messages
