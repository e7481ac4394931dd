// What a command body receives besides its page-sent arguments: the objects the dispatcher obtained
// for it. Each is present exactly when the command's declaration names it.
#pragma once

#include <string_view>

#include <memory>

#include "base/guarded.h"
#include "commands/access_rule.h"
#include "commands/invoke_call.h"
#include "commands/task_registry.h"
#include "hardware/shared_hardware_service.h"
#include "messages/app_handle.h"
#include "model/model.h"

namespace tabulon::commands {

// The model as the managed state holds it: the start-up registers one of these once the model is
// loaded, and every command that names the model is refused until then.
using model::ModelState;

struct CommandContext {
  std::string_view command;  // the command's name
  const AppHandle& app;
  const CallingWindow& window;
  // Locked for the whole body; set exactly when the command names the model.
  model::Model* model = nullptr;
  // Set exactly when the command names them.
  std::shared_ptr<hardware::SharedHardwareService> hardware = nullptr;
  std::shared_ptr<Tasks> tasks = nullptr;
  // The call's answer. A body that answers later, from another thread, takes it with
  // take_answer() and then owns the one reply; its own result is not sent.
  Responder* responder = nullptr;
  bool answer_taken = false;
  // Who may call it, as its row says: a body that lets the model lock go checks it again after.
  Access access = Access::Anyone;
};

inline Responder take_answer(CommandContext& context) {
  context.answer_taken = true;
  return std::move(*context.responder);
}

}  // namespace tabulon::commands
