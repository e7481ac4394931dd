/*
 * Runs the correction and x-only switches through one pattern: save the row, change the model,
 * emit the event. The two corrections share store_correction, driven by a table entry of member
 * pointers. Their public setters pass through set_correction, which refuses in x-only operation,
 * whereas the x-only switch calls store_correction directly.
 */
#include "model/correction_switches.h"

#include "application_db/settings_store.h"
#include "messages/switch_records.h"
#include "model/model_events.h"

namespace tabulon::model {
namespace {

using application_db::Feature;

SwitchFailure database_failure(application_db::ApplicationDbError error) {
  return {SwitchFailure::Kind::Database, std::move(error), std::nullopt};
}

SwitchFailure emit_failure(messages::EmitError error) {
  return {SwitchFailure::Kind::Framework, std::nullopt, std::move(error)};
}

// One correction switch: its flag, its row, the slot it fills and its event.
struct CorrectionSwitch {
  // Pointers to members let one function serve both corrections; each entry must pair the flag,
  // row, slot and event of the same correction.
  bool Model::*flag;
  Feature feature;
  std::optional<PositionPair> Model::*slot;
  messages::EmitResult (*emit)(const AppHandle&, bool);
};

constexpr CorrectionSwitch kNonlinear{&Model::nonlinear_correction_enabled, Feature::NonlinearCorrection,
                                      &Model::nonlinear_position, &messages::emit_enable_nonlinear_correction};
constexpr CorrectionSwitch kSkew{&Model::skew_correction_enabled, Feature::SkewCorrection, &Model::skew_position,
                                 &messages::emit_enable_skew_correction};

// Stores the switch, then sets it; in x-only operation only switching it off is asked for, by
// the x-only switch itself.
SwitchResult store_correction(const CorrectionSwitch& which, Model& model, const AppHandle& app, bool enabled) {
  // A failed save returns before the model is touched, so flag and slot still match the stored
  // row.
  if (auto saved = application_db::save_feature(model.db_pool, which.feature, enabled); !saved) {
    return base::unexpected(database_failure(std::move(saved).error()));
  }
  model.*which.flag = enabled;
  (model.*which.slot).reset();
  // By now the row and the model have changed; a failed event is reported but undoes neither.
  if (auto sent = which.emit(app, model.*which.flag); !sent) return base::unexpected(emit_failure(sent.error()));
  return {};
}

SwitchResult set_correction(const CorrectionSwitch& which, Model& model, const AppHandle& app, bool enabled) {
  // A default SwitchFailure has the kind XOnlyMode and carries no error, which is the refusal
  // itself.
  if (model.x_only_operation_enabled) return base::unexpected(SwitchFailure{});
  return store_correction(which, model, app, enabled);
}

}  // namespace

SwitchResult set_enable_nonlinear_correction(Model& model, const AppHandle& app, bool enabled) {
  return set_correction(kNonlinear, model, app, enabled);
}

SwitchResult set_enable_skew_correction(Model& model, const AppHandle& app, bool enabled) {
  return set_correction(kSkew, model, app, enabled);
}

SwitchResult set_enable_x_only_operation(Model& model, const AppHandle& app, bool enabled) {
  if (enabled) {
    // set_correction would refuse here if x-only operation were already on. When the second
    // correction fails to save, skew stays off and the x-only flag keeps its old value.
    if (auto off = store_correction(kSkew, model, app, false); !off) return off;
    if (auto off = store_correction(kNonlinear, model, app, false); !off) return off;
  }
  if (auto saved = application_db::save_feature(model.db_pool, Feature::XOnlyOperation, enabled); !saved) {
    return base::unexpected(database_failure(std::move(saved).error()));
  }
  if (enabled) {
    // Index 1 is the Y axis. Pinning waits until the row is saved, so a database failure leaves
    // the Y positions alone.
    model.raw_positions[1] = 0.0;
    model.linear_positions[1] = 0.0;
  } else {
    model.raw_positions[1].reset();
    model.linear_positions[1].reset();
  }
  model.x_only_operation_enabled = enabled;
  if (auto sent = messages::emit_enable_x_only_operation(app, model.x_only_operation_enabled); !sent) {
    return base::unexpected(emit_failure(sent.error()));
  }
  // Sent after the flag and the Y slots are set, so both the positions and the measurement list
  // are built from the new state.
  if (auto sent = emit_position_updated(model, app); !sent) return base::unexpected(emit_failure(sent.error()));
  if (auto sent = emit_free_measurement(model, app); !sent) return base::unexpected(emit_failure(sent.error()));
  return {};
}

}  // namespace tabulon::model
