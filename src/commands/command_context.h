// What a command body receives besides its page-sent arguments: the objects the dispatcher obtained
// for it. Each is present exactly when the command's declaration names it.
#pragma once

#include <string_view>

#include "commands/invoke_call.h"
#include "messages/app_handle.h"
#include "model/model.h"

namespace tabulon::commands {

// The model as the managed state holds it: the start-up registers one of these once the model is
// loaded, and every command that names the model is refused until then.
using ModelState = Guarded<model::Model>;

struct CommandContext {
  std::string_view command;  // the command's name
  const AppHandle& app;
  const CallingWindow& window;
  // Locked for the whole body; set exactly when the command names the model.
  model::Model* model = nullptr;
};

}  // namespace tabulon::commands
