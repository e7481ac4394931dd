/*
 * Builds the start-up Model by reading one setting after another from the database, each through
 * take, which stores the value or fills the shared failure. The first failing read ends the
 * loading, and the caller gets that failure instead of a partly filled model. A toggle or axis
 * configuration that reads as empty is no failure and gets a default. A stored nonlinear set-up
 * that is refused only causes a warning. The pool moves into the model last.
 */
#include "application_db/axis_configuration_store.h"
#include "application_db/camera_overlay_store.h"
#include "application_db/nonlinear_calibration_store.h"
#include "application_db/settings_store.h"
#include "application_db/user_store.h"
#include "model/model.h"
#include "platform/log/log.h"

namespace tabulon::model {
namespace {

namespace db = application_db;

// Takes a reader's value, or turns its error into the step's start-up failure.
template <class T>
bool take(base::Expected<T, db::ApplicationDbError>&& read, T& into, std::string_view context,
          std::optional<messages::StartupFailure>& failure) {
  // On an error into keeps its old value, and failure is filled before false is returned; fail
  // depends on that.
  if (!read) {
    failure = messages::StartupFailure::db(std::string(context), read.error().debug_text());
    return false;
  }
  into = std::move(*read);
  return true;
}

}  // namespace

base::Expected<Model, messages::StartupFailure> load_all_from_db(db::DbPool pool) {
  Model model;
  std::optional<messages::StartupFailure> failure;
  // Dereferences failure, so it may be called only after take has returned false, and only once,
  // since it moves the content out.
  const auto fail = [&] { return base::unexpected(std::move(*failure)); };

  // Optionals keep a successful read without a value apart from a stored false; value_or then
  // picks the default: on for user management, nonlinear and skew correction, off for x-only
  // operation.
  std::optional<bool> user_management, x_only, nonlinear, skew;
  if (!take(db::read_feature(pool, db::Feature::UserManagement), user_management,
            "toggle for user management could not be recalled from the database", failure)) {
    return fail();
  }
  model.user_management_enabled = user_management.value_or(true);

  if (!take(db::read_feature(pool, db::Feature::XOnlyOperation), x_only,
            "toggle for x-only operation could not be recalled from the database", failure)) {
    return fail();
  }
  model.x_only_operation_enabled = x_only.value_or(false);
  // Index 1 is Y. input_position gives no linear pair unless both coordinates are set, so a fixed
  // 0.0 lets X alone yield a position.
  if (model.x_only_operation_enabled) {
    model.raw_positions[1] = 0.0;
    model.linear_positions[1] = 0.0;
  }

  if (!take(db::read_feature(pool, db::Feature::NonlinearCorrection), nonlinear,
            "toggle for nonlinear correction could not be recalled from the database", failure)) {
    return fail();
  }
  model.nonlinear_correction_enabled = nonlinear.value_or(true);

  if (!take(db::read_feature(pool, db::Feature::SkewCorrection), skew,
            "toggle for skew correction could not be recalled from the database", failure)) {
    return fail();
  }
  model.skew_correction_enabled = skew.value_or(true);

  // From here some reads go straight into the model. take deduces T from the result and from the
  // target, so the field's type must match the reader's exactly.
  if (!take(db::read_default_device_port(pool), model.default_device,
            "default Lunet device port could not be recalled from the database", failure)) {
    return fail();
  }
  if (!take(db::read_units(pool), model.units, "unit settings could not be recalled from the database", failure)) {
    return fail();
  }
  if (!take(db::read_users(pool), model.users, "users could not be recalled from the database", failure)) {
    return fail();
  }

  // Both axes share this context, so a failure does not say here which axis it was; only the debug
  // text might.
  constexpr std::string_view kLinear = "linear corrections could not be recalled from the database";
  std::optional<LinearAxisConfiguration> x_axis, y_axis;
  if (!take(db::read_axis_configuration(pool, db::kAxisX), x_axis, kLinear, failure)) return fail();
  model.x_axis_configuration = x_axis.value_or(LinearAxisConfiguration{});
  if (!take(db::read_axis_configuration(pool, db::kAxisY), y_axis, kLinear, failure)) return fail();
  model.y_axis_configuration = y_axis.value_or(LinearAxisConfiguration{});

  std::optional<db::StoredNonlinearCalibration> stored;
  if (!take(db::read_nonlinear_calibration(pool), stored,
            "nonlinear correction could not be recalled from the database", failure)) {
    return fail();
  }
  if (stored) {
    // An empty result means the set-up was refused. The correction toggle keeps the value read
    // above, so correction can be on without a grid.
    model.nonlinear_calibration = nonlinear_calibration_from_stored(*stored);
    if (!model.nonlinear_calibration) {
      // Loading it would ask for more memory than any real table needs; start without a grid.
      log::warn("tabulon_lib::model", "stored nonlinear calibration set-up refused, starting without a grid",
                {{"reference_distance_mm", std::to_string(stored->reference_distance * 1000.0)},
                 {"x_range_mm", std::to_string(stored->x_range * 1000.0)},
                 {"y_range_mm", std::to_string(stored->y_range * 1000.0)}});
    }
  }

  if (!take(db::read_camera_index(pool), model.camera_index,
            "camera_device_id could not be recalled from the database", failure)) {
    return fail();
  }
  if (!take(db::load_camera_overlay_config(pool), model.camera_overlay_state,
            "camera_overlay_state could not be recalled from the database", failure)) {
    return fail();
  }

  // Moved only now because the reads above still pass pool on; moved earlier, they would get an
  // emptied handle.
  model.db_pool = std::move(pool);
  return model;
}

}  // namespace tabulon::model
