// The model operations behind the correction switches, run under the caller's model lock. The
// model changes first, then the `features` row is written, then the switch's event goes out; the
// first failure ends the operation with what was changed so far kept.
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

using SwitchResult = wire::Expected<void, SwitchFailure>;

// Refused in x-only operation. Clears the corrected slot of the switch whether it went on or off;
// the next reading fills it again when the correction is on.
SwitchResult set_enable_nonlinear_correction(Model& model, const AppHandle& app, bool enabled);
SwitchResult set_enable_skew_correction(Model& model, const AppHandle& app, bool enabled);

// On: both corrections off (each with its event), the Y slots pinned at 0.0. Off: the Y slots
// empty until the next Y reading; the corrections stay off. Then the row, the switch's event, the
// positions and the measurement list.
SwitchResult set_enable_x_only_operation(Model& model, const AppHandle& app, bool enabled);

}  // namespace tabulon::model
