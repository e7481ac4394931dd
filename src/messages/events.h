// Typed events: every payload type names its one event, and emitting a payload writes it once as
// JSON and hands the same text to every listening page.
//
//   bound_event    each payload type's event name and kind, declared beside the type and fixed at
//                  compile time: a payload type without one is no event payload, and emitting it
//                  does not build
//   EventList      the program's bindings in their order, for the pages' bindings (event_list.h)
//   emit_event     the one emit path every named emitter (emit_units_updated, …) is built on
//
// A payload type that does not describe itself as a named type, or a list that binds one name
// twice, is a programming error: the program writes one line to standard error and ends the
// process with kFatalExitCode, through the end the shell hands in (set_fatal_end). Everything else
// is returned as an EmitError.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "base/expected.h"
#include "messages/app_handle.h"
#include "wire/codec.h"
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

// A payload type's event. Each payload type declares its own beside it, as a constexpr function
// found by the type (as write_json and describe are), for example
//   constexpr BoundEvent bound_event(wire::Tag<UnitsUpdated>) { return {"units-updated", EventKind::State}; }
struct BoundEvent {
  std::string_view name;  // kebab-case: "position-updated"
  EventKind kind = EventKind::Report;
};

// A type that names its event. Emitting any other type does not build.
template <class Payload>
concept EventPayload = requires {
  { bound_event(wire::Tag<Payload>{}) } -> std::same_as<BoundEvent>;
};

// The payload type's event, evaluated at compile time.
template <EventPayload Payload>
inline constexpr BoundEvent kBoundEvent = bound_event(wire::Tag<Payload>{});

// Event names may hold only ASCII letters, digits and "-", "/", ":", "_" (and are not empty).
constexpr bool is_legal_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool legal = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '/' || c == ':' || c == '_';
    if (!legal) return false;
  }
  return true;
}

// One entry of an event list: the payload type's event with its type callback.
struct EventBinding {
  std::string name;
  PayloadTypeCallback payload_type_id;
  EventKind kind = EventKind::Report;
};

template <EventPayload Payload>
EventBinding bind_event() {
  return {std::string(kBoundEvent<Payload>.name), &payload_type_id<Payload>, kBoundEvent<Payload>.kind};
}

// Bindings in the order they were added. Adding a second binding under one name is fatal, and the
// message names the event.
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

namespace detail {
using WritePayload = void (*)(wire::JsonWriter&, const void* payload);

// The emit path behind emit_event: check the name, write once, deliver.
EmitResult emit_payload(const AppHandle& app, std::string_view name, const void* payload, WritePayload write);
// The same path for a payload its caller has already written.
EmitResult emit_payload_json(const AppHandle& app, std::string_view name, const SharedJson& json);
}  // namespace detail

// Emits `payload` under its event name: to every open page listening for it, in the host's page
// order. A name that is not legal is refused before anything is written. Stops at the first failed
// delivery. Callable from any thread. With no event host installed there is nobody to deliver to,
// and the emit succeeds.
template <EventPayload Payload>
EmitResult emit_event(const AppHandle& app, const Payload& payload) {
  return detail::emit_payload(app, kBoundEvent<Payload>.name, &payload, [](wire::JsonWriter& w, const void* p) {
    using wire::write_json;
    write_json(w, *static_cast<const Payload*>(p));
  });
}

// Emits a `Payload` that its caller has already written as JSON, exactly as write_json writes it,
// and may hand out again: for the payloads that are kept written between emits.
template <EventPayload Payload>
EmitResult emit_written(const AppHandle& app, const SharedJson& json) {
  return detail::emit_payload_json(app, kBoundEvent<Payload>.name, json);
}

}  // namespace tabulon::messages
