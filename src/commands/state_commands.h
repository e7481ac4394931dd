// request_all_state re-sends the whole displayed state as the refresh's 16 events (the back end's
// state events, and the connected device and the user list besides), in one consistent moment of
// the model (its lock is held across all of them); quit closes every window and ends the
// application with exit code 0.
#pragma once

#include "commands/command_context.h"
#include "commands/command_entry.h"
#include "messages/events.h"
#include "model/model.h"

namespace tabulon::commands {

// The 16 emits in order; stops at the first that fails and returns it. The caller holds the lock.
messages::EmitResult emit_all_state(const AppHandle& app, const model::Model& model);

BodyResult<Unit, ErrorText> request_all_state(CommandContext& context);
BodyResult<NoResult, NeverFails> quit(CommandContext& context);

}  // namespace tabulon::commands
