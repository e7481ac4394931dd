// Reads a call's page-sent arguments exactly as the command's task would, without obtaining any
// managed state or running the body: for checking input on its own (tests, fuzzing).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "commands/invoke_call.h"

namespace tabulon::commands {

// The refusal text for `call` as an invocation of the command at `position` in the command table,
// or nothing when every argument reads. `position` must be below the table's size. A channel
// argument that reads is dropped again, which ends it: pass calls without a channel host.
std::optional<std::string> argument_refusal(std::size_t position, const InvokeCall& call);

}  // namespace tabulon::commands
