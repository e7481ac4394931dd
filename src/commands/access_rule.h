// Who may run a command while user management is on. The pages gate what they show; the back end
// makes the same checks itself so that a page (or anything else that reaches the bridge) cannot run
// a command its user is not allowed to. While user management is off, anyone may run anything. Each
// command's row in the command table names its rule; the command task checks it after the arguments
// were read, the model lock was taken and the command's window rule was met, before the body runs.
#pragma once

#include <cstdint>

#include "model/model.h"

namespace tabulon::commands {

enum class Access : std::uint8_t {
  // Start-up, state refresh, quit and what must work with nobody logged in (stopping a polling
  // task when the settings close, listing cameras, which changes nothing).
  Anyone,
  // The user commands: their bodies make their own tests (the switch, roles, the empty list).
  OwnRule,
  // The operator's measuring commands: somebody must be logged in.
  LoggedInUser,
  // Everything the settings dialog offers: an administrator must be logged in.
  Administrator,
};

// Whether the model's switch and current user let a command with this rule run.
bool access_granted(Access access, const model::Model& model);

}  // namespace tabulon::commands
