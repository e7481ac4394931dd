// The standard types of the typed command-and-event layer and the result types the command table
// attaches to its commands. The pages' binding generator reads the collection these build.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "messages/events.h"
#include "wire/type_description.h"

namespace tabulon::messages {

// The standard result type: generic enumeration Result<T, E> with variants Ok(T) and Err(E).
inline constexpr std::string_view kResultModulePath = "std::result";
inline constexpr std::string_view kResultTypeName = "Result";
// A command argument that streams messages back to the page: Channel<T>, travelling as the text
// "__CHANNEL__:<id>". The page runtime supplies it, so it is never declared in the bindings.
inline constexpr std::string_view kChannelModulePath = "tabulon::ipc";
inline constexpr std::string_view kChannelTypeName = "Channel";

wire::types::TypeExpr text_type();
wire::types::TypeExpr list_type(wire::types::TypeExpr element);
// Nothing: the success value of a command without a result, written as null.
wire::types::TypeExpr unit_type();

// Registers the generic Result (once) and returns its entry.
wire::types::TypeId result_type(wire::types::TypeCollection& collection);
// Result<ok, err>.
wire::types::TypeExpr result_of(wire::types::TypeCollection& collection, wire::types::TypeExpr ok,
                                wire::types::TypeExpr err);
// Result<nothing, text>: the commands that return nothing and fail with a command error's text.
wire::types::TypeExpr result_string_type(wire::types::TypeCollection& collection);
// Result<nothing, ApplicationInitError>: splashscreen_ready alone.
wire::types::TypeExpr result_application_init_error_type(wire::types::TypeCollection& collection);

// Channel<message>.
wire::types::TypeExpr channel_of(wire::types::TypeCollection& collection, wire::types::TypeExpr message);

// One event as the bindings see it: its name, its payload's identity and description, and its kind.
struct EventDescription {
  std::string name;
  PayloadType payload;
  bool state = false;  // bound as EventKind::State
};

// Runs every binding's type callback against `collection`, in list order.
std::vector<EventDescription> collect_event_types(const EventList& events,
                                                  wire::types::TypeCollection& collection);

}  // namespace tabulon::messages
