// What the commands that show a file dialog share. They do not name the model in the command
// table, so that no dialog is ever open while the model lock is held: they lock it themselves,
// briefly, before and after the dialog.
#pragma once

#include <memory>
#include <string>

#include "base/expected.h"
#include "commands/command_context.h"
#include "commands/command_error.h"
#include "platform/file_dialogs.h"
#include "platform/file_io.h"

namespace tabulon::commands {

// The managed model, or the framework error a command gives when it is not managed yet.
base::Expected<std::shared_ptr<ModelState>, CommandError> managed_model(const CommandContext& context);

// The shell's file dialogs, or the framework error a command gives without them.
base::Expected<std::shared_ptr<platform::FileDialogs>, CommandError> file_dialogs(const CommandContext& context);

// The user's documents folder; a failure is the reason it cannot be named.
base::Expected<std::filesystem::path, std::string> user_documents_folder();

inline CommandError io_error(int code) { return CommandError::io(FileIoError::from_errno(code)); }

// A write that left the chosen file as it was.
CommandError write_refusal(const platform::FileWriteError& error);

}  // namespace tabulon::commands
