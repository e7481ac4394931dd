// The model operations behind the correction switches, run under the caller's model lock. The
// `features` row is written first, the model changes only once it is stored, then the switch's
// event goes out; the first failure ends the operation with what was stored so far kept, so a
// failed write leaves the model as the database has it.
#pragma once

#include <optional>

#include "application_db/application_db_error.h"
#include "messages/app_handle.h"
#include "messages/events.h"
#include "model/model.h"

namespace tabulon::model {

// Why a switch operation stopped.
struct SwitchFailure {
  enum class Kind { XOnlyMode, Database, Framework };
  Kind kind = Kind::XOnlyMode;
  std::optional<application_db::ApplicationDbError> database;
  std::optional<messages::EmitError> emit;
};

using SwitchResult = base::Expected<void, SwitchFailure>;

// Refused in x-only operation. Clears the corrected slot of the switch whether it went on or off;
// the next reading fills it again when the correction is on.
SwitchResult set_enable_nonlinear_correction(Model& model, const AppHandle& app, bool enabled);
SwitchResult set_enable_skew_correction(Model& model, const AppHandle& app, bool enabled);

// On: both corrections off (each stored and announced), then the row, and only then the Y slots
// pinned at 0.0. Off: the row, then the Y slots empty until the next Y reading; the corrections
// stay off. Then the switch's event, the positions and the measurement list.
SwitchResult set_enable_x_only_operation(Model& model, const AppHandle& app, bool enabled);

}  // namespace tabulon::model
