// Saving the recorded measurements as a CSV file for quality records, in a file the operator
// chooses; the model is only read.
#pragma once

#include <optional>
#include <string>

#include "commands/command_context.h"
#include "commands/command_entry.h"

namespace tabulon::commands {

// The folder the save dialog starts in, inside the user's documents folder.
inline constexpr const char* kRecordsFolder = "Teravane X-Y";

// The written file's path; null when the operator cancelled the dialog.
BodyResult<std::optional<std::string>, CommandError> record_measurements_to_csv(CommandContext& context);

}  // namespace tabulon::commands
