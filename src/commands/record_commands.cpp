/*
 * Writes the recorded measurements to a CSV file picked by the operator. The folders are made
 * first, so that the dialog has a place to start in, and the text is built only after a file is
 * chosen. This code takes the model lock twice, briefly: to build the text, and to mark it as
 * saved after the write. The model can change between the two, and the revision carries over which
 * state the file holds.
 */
#include "commands/record_commands.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "commands/file_command_support.h"
#include "model/import_export/measurement_csv.h"
#include "platform/file_io.h"
#include "platform/local_time.h"

namespace tabulon::commands {
namespace {

using platform::FileDialogResult;

// Creates `folder` (one level) unless it is there already.
base::Expected<void, CommandError> ensure_folder(const std::filesystem::path& folder) {
  std::error_code error;
  // With an error code given, a failed check answers false instead of throwing, so the creation
  // below is tried and its error is the one reported.
  if (std::filesystem::is_directory(folder, error)) return {};
  // A false result without an error means that the folder exists by now, perhaps made by another
  // program since the check, and counts as success.
  if (!std::filesystem::create_directory(folder, error) && error) {
    return base::unexpected(io_error(error.value()));
  }
  return {};
}

// The header block's date and time are read when the file is written, after the dialog.
model::CsvHeader csv_header(const model::Model& m) {
  model::CsvHeader header;
  header.operator_name = m.current_user ? m.current_user->username : "Unknown User";
  header.date = platform::format_local_time(std::chrono::system_clock::now(), "%Y-%m-%d");
  header.time = platform::format_local_time(std::chrono::system_clock::now(), "%H-%M-%S");
  return header;
}

}  // namespace

BodyResult<std::optional<std::string>, CommandError> record_measurements_to_csv(CommandContext& context) {
  auto model_state = managed_model(context);
  if (!model_state) return base::unexpected(std::move(model_state).error());
  auto documents = user_documents_folder();
  if (!documents) {
    return base::unexpected(CommandError::framework(FrameworkError{"UnknownPath", documents.error()}));
  }
  if (auto made = ensure_folder(*documents); !made) return base::unexpected(std::move(made).error());
  const std::filesystem::path records = *documents / kRecordsFolder;
  // Only one level is made per call, so the documents folder has to be there before this one.
  if (auto made = ensure_folder(records); !made) return base::unexpected(std::move(made).error());

  auto dialogs = file_dialogs(context);
  if (!dialogs) return base::unexpected(std::move(dialogs).error());
  platform::FileDialogOptions options;
  options.title = "Record Part";
  options.filters = {{"CSV Records", {"csv"}}};
  options.start_folder = records;
  options.owner_window = context.window.label;
  // The time is written with hyphens, 14:07:09 as 14-07-09, because some file systems do not allow
  // colons in names.
  options.default_name =
      "Free Measurements " + platform::format_local_time(std::chrono::system_clock::now(), "%Y-%m-%d %H-%M-%S") +
      ".csv";
  const FileDialogResult chosen = (*dialogs)->save_file(options);
  switch (chosen.kind) {
    // Cancelling is a success with no path; the records are not marked as saved.
    case FileDialogResult::Kind::Cancelled: return std::optional<std::string>();
    case FileDialogResult::Kind::NotLocal:
      return base::unexpected(CommandError::file_path("Measurement records can only be saved to a local file"));
    case FileDialogResult::Kind::LocalFile: break;
  }

  std::string text;
  std::uint64_t revision = 0;
  {
    // The measurements as they are once the operator has chosen the file.
    const auto m = (*model_state)->lock();
    text = model::measurement_csv(csv_header(*m), m->skew_setup, m->recorded_measurements.items());
    // Read under the same lock as the text. A record added between the two would be covered by the
    // revision but absent from the file, and would then be marked as saved.
    revision = m->recorded_measurements.revision();
  }
  // A failed write returns here, before the records are marked as saved.
  if (auto written = platform::write_file_atomically(chosen.path, text); !written) {
    return base::unexpected(write_refusal(written.error()));
  }
  // Saved as they were written: a record or a rename since then is still to be saved.
  (*model_state)->lock()->recorded_measurements.saved(revision);
  return std::optional<std::string>(chosen.path.string());
}

}  // namespace tabulon::commands
