/*
 * Moves a calibration between the model, the database and a file the operator picks. Both commands
 * take the model from the managed state and lock it themselves, so that no model lock is held
 * while a dialog is open. Export turns the model into text under the lock, then asks for a path
 * and writes. Import asks for a path, reads and checks the whole file, and only then locks,
 * stores, updates the model and announces the change.
 */
#include "commands/calibration_file_commands.h"

#include <chrono>
#include <string>

#include "application_db/gage_calibration_store.h"
#include "base/utf8.h"
#include "commands/access_rule.h"
#include "commands/file_command_support.h"
#include "commands/nonlinear_commands.h"
#include "messages/position_records.h"
#include "model/import_export/gage_calibration_convert.h"
#include "model/import_export/gage_calibration_reader.h"
#include "model/import_export/gage_calibration_writer.h"
#include "model/linear_scale.h"
#include "model/model_events.h"
#include "platform/file_io.h"
#include "platform/local_time.h"

namespace tabulon::commands {
namespace {

using platform::FileDialogResult;

platform::FileDialogOptions dialog_options(const char* title, const CommandContext& context) {
  platform::FileDialogOptions options;
  options.title = title;
  options.owner_window = context.window.label;
  options.filters = {{"ORVEK 2D Calibration File", {"orvekc2d"}}};
  // Without a documents folder the dialog starts where it chooses.
  if (auto documents = user_documents_folder()) options.start_folder = *documents;
  return options;
}

// Takes the error by value so that its message can be moved out; line and column are carried along
// to tell the page where reading stopped.
SerializationError serialization_error(model::GageReadError error) {
  return {std::move(error.message), error.line, error.column};
}

// Gives the two refusals that have no system error code a kind and text of their own; a system
// failure leaves the switch and is translated from its code.
CommandError read_refusal(const platform::FileReadError& error) {
  using Kind = platform::FileReadError::Kind;
  switch (error.kind) {
    case Kind::System: break;
    case Kind::NotRegularFile: return CommandError::io(FileIoError::custom("InvalidInput", "not a regular file"));
    case Kind::TooLarge:
      return CommandError::io(FileIoError::custom(
          "FileTooLarge", "file is larger than " + std::to_string(model::kMaxGageCalibrationFileBytes) +
                              " bytes, more than any gage calibration needs"));
  }
  return io_error(error.code);
}

// A file whose values no station could have written, beside the grid set-ups the set-up command
// refuses too.
CommandError import_refusal(const model::ImportFault& fault) {
  using model::CalibrationValueFault;
  // The grid alternative has to be ruled out first, because the std::get below throws if the
  // variant holds a GridSetupFault.
  if (const auto* grid = std::get_if<model::GridSetupFault>(&fault)) return *grid_setup_refusal(*grid);
  switch (std::get<CalibrationValueFault>(fault)) {
    case CalibrationValueFault::LinearScale: break;
    case CalibrationValueFault::CalibrationPoint:
      return CommandError::invalid_argument(
          "calibration point is not finite or lies more than ten grid sizes outside the grid");
  }
  // Reached for a bad linear scale, which gets the same rule text as a scale sent directly as a
  // command argument.
  return CommandError::invalid_argument(model::kLinearScaleRule);
}

// The file's calibration, ready to be put in place; every failure leaves everything unchanged.
base::Expected<model::ImportedCalibration, CommandError> read_calibration_file(const std::filesystem::path& path) {
  // The size limit is handed to the read itself, so an oversized file is refused there and never
  // reaches the parser.
  auto text = platform::read_regular_file(path, model::kMaxGageCalibrationFileBytes);
  if (!text) return base::unexpected(read_refusal(text.error()));
  // Checked before parsing, so bytes that are not UTF-8 are reported as an input error and not as
  // a syntax error with a line and column.
  if (!base::is_valid_utf8(*text)) {
    return base::unexpected(CommandError::io(FileIoError::custom("InvalidData", "stream did not contain valid UTF-8")));
  }
  auto file = model::deserialize_gage_calibration(*text);
  if (!file) return base::unexpected(CommandError::serialization(serialization_error(std::move(file).error())));
  // Text that parses can still hold values no axis or grid may have; this step turns the parsed
  // file into model types or names the fault.
  auto imported = model::imported_calibration(*file);
  if (!imported) return base::unexpected(import_refusal(imported.error()));
  return std::move(*imported);
}

}  // namespace

BodyResult<Unit, CommandError> export_gage_calibration(CommandContext& context) {
  auto model_state = managed_model(context);
  if (!model_state) return base::unexpected(std::move(model_state).error());
  std::string text;
  {
    // The lock ends with this block. The text is therefore one consistent snapshot of both axes
    // and the grid, and changes made while the dialog is open do not reach the file.
    const auto m = (*model_state)->lock();
    if (!m->nonlinear_calibration) return base::unexpected(CommandError::nonlinear_correction_missing());
    text = model::serialize_gage_calibration(
        model::gage_calibration_of(m->x_axis_configuration, m->y_axis_configuration, *m->nonlinear_calibration));
  }

  auto dialogs = file_dialogs(context);
  if (!dialogs) return base::unexpected(std::move(dialogs).error());
  platform::FileDialogOptions options = dialog_options("Gage Calibration export", context);
  // The name carries the local date, year first, so exports sort by day; two exports on the same
  // day are offered the same name.
  options.default_name =
      "Gage 2D Calibration " + platform::format_local_time(std::chrono::system_clock::now(), "%Y-%m-%d") + ".orvekc2d";
  const FileDialogResult chosen = (*dialogs)->save_file(options);
  switch (chosen.kind) {
    // Cancelling counts as success: the page gets no error and nothing is written.
    case FileDialogResult::Kind::Cancelled: return {};
    case FileDialogResult::Kind::NotLocal:
      return base::unexpected(
          CommandError::file_path("Calibration Data can only be saved to a local directory on this version"));
    case FileDialogResult::Kind::LocalFile: break;
  }
  if (auto written = platform::write_file_atomically(chosen.path, text); !written) {
    return base::unexpected(write_refusal(written.error()));
  }
  return {};
}

BodyResult<Unit, CommandError> import_gage_calibration(CommandContext& context) {
  auto model_state = managed_model(context);
  if (!model_state) return base::unexpected(std::move(model_state).error());
  auto dialogs = file_dialogs(context);
  if (!dialogs) return base::unexpected(std::move(dialogs).error());

  const FileDialogResult chosen = (*dialogs)->open_file(dialog_options("Gage Calibration import", context));
  switch (chosen.kind) {
    case FileDialogResult::Kind::Cancelled: return {};
    case FileDialogResult::Kind::NotLocal:
      return base::unexpected(
          CommandError::file_path("Calibration Data can only be loaded from a local file on this version"));
    case FileDialogResult::Kind::LocalFile: break;
  }
  // Reading and checking happen before the lock is taken, so a slow disk or a long parse does not
  // hold up other users of the model.
  auto imported = read_calibration_file(chosen.path);
  if (!imported) return base::unexpected(std::move(imported).error());

  // Held to the end of the body, so the events below announce the values set here and no other
  // holder of the lock can change them in between.
  const auto m = (*model_state)->lock();
  // The operator may have logged out while the dialog was open.
  if (!access_granted(context.access, *m)) return base::unexpected(CommandError::insufficient_role());
  // The database comes first: if saving fails, the model still holds the old calibration and
  // nothing has been announced.
  if (auto saved = application_db::save_gage_calibration(m->db_pool, imported->x_axis, imported->y_axis,
                                                         model::setup_view(imported->calibration));
      !saved) {
    return base::unexpected(CommandError::database(std::move(saved).error()));
  }
  m->x_axis_configuration = imported->x_axis;
  m->y_axis_configuration = imported->y_axis;
  // The calibration is moved out only now, because the save above still needed to view it.
  m->nonlinear_calibration = std::move(imported->calibration);
  // The new corrections apply from the next reading; no position is recomputed here.
  if (auto sent = messages::emit_x_linear_correction_updated(context.app, {m->x_axis_configuration}); !sent) {
    return base::unexpected(CommandError::framework(sent.error()));
  }
  if (auto sent = messages::emit_y_linear_correction_updated(context.app, {m->y_axis_configuration}); !sent) {
    return base::unexpected(CommandError::framework(sent.error()));
  }
  // A failed announcement here or above is returned as an error, but the new calibration stays in
  // the database and the model.
  if (auto sent = model::emit_non_linear_correction_updated(*m, context.app); !sent) {
    return base::unexpected(CommandError::framework(sent.error()));
  }
  return {};
}

}  // namespace tabulon::commands
