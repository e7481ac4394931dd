/*
 * Looks up shared objects in the application's state and turns a missing one, or a failed write,
 * into the CommandError a command returns.
 */
#include "commands/file_command_support.h"

#include "platform/folders.h"

namespace tabulon::commands {

base::Expected<std::shared_ptr<ModelState>, CommandError> managed_model(const CommandContext& context) {
  // An absent state container and a state without a model give the same error. No lock is taken
  // here.
  auto model = context.app.state ? context.app.state->try_get<ModelState>() : nullptr;
  if (!model) {
    return base::unexpected(CommandError::framework(FrameworkError{"StateNotManaged", "model"}));
  }
  return model;
}

base::Expected<std::shared_ptr<platform::FileDialogs>, CommandError> file_dialogs(const CommandContext& context) {
  auto dialogs = context.app.state ? context.app.state->try_get<platform::FileDialogs>() : nullptr;
  if (!dialogs) {
    return base::unexpected(CommandError::framework(FrameworkError{"StateNotManaged", "file dialogs"}));
  }
  return dialogs;
}

base::Expected<std::filesystem::path, std::string> user_documents_folder() {
  return platform::documents_dir(platform::process_environment());
}

CommandError write_refusal(const platform::FileWriteError& error) {
  // This kind is told by a fixed text; the others are described from their error code.
  if (error.kind == platform::FileWriteError::Kind::NotRegularFile) {
    return CommandError::io(FileIoError::custom("InvalidInput", "not a regular file"));
  }
  return io_error(error.code);
}

}  // namespace tabulon::commands
