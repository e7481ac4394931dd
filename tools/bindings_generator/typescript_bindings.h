// Renders the pages' TypeScript bindings module from the type collection, the command descriptions
// and the event descriptions:
//   - `commands`: one function per command, in table order, named by the camel-case command name,
//     invoking the snake-case name with its arguments under their camel-case keys; it resolves with
//     the result value and rejects with the error value;
//   - `CommandRejections`: the type of each command's error value, keyed by the function's name
//     (never for a command that cannot fail);
//   - `events`: one entry per event, keyed by the camel-case payload type name, with listen, once
//     and emit for the event's name; `stateEvents`: the keys of the state events;
//   - one type declaration per described type, with the wire names its attributes give.
// The module imports its primitives from the pages' bridge runtime (kBridgeModule), which must
// export invoke<T>(cmd, args), listen<T>(event, handler), once<T>(event, handler),
// emit(event, payload) and the class Channel<T>.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "commands/command_description.h"
#include "messages/type_export.h"
#include "page_types.h"
#include "wire/type_description.h"

namespace tabulon::bindings {

inline constexpr std::string_view kBridgeModule = "./bridge";

// The module text, or why the descriptions cannot be rendered (an unresolved reference, two types
// with one name, an attribute the writers do not know).
base::Expected<std::string, std::string> render_typescript_bindings(
    const wire::types::TypeCollection& types, const std::vector<commands::CommandDescription>& commands,
    const std::vector<messages::EventDescription>& events);

inline base::Expected<std::string, std::string> render_typescript_bindings(const PageTypes& page) {
  return render_typescript_bindings(page.types, page.commands, page.events);
}

}  // namespace tabulon::bindings
