// The one in-memory state of the application: lengths in metres, angles in radians. Built once by
// load_all_from_db, then shared behind the model lock; every command that touches it holds the
// lock for its whole body, and every setting it changes is written through on `db_pool`.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "application_db/connection_pool.h"
#include "base/expected.h"
#include "base/guarded.h"
#include "messages/camera_records.h"
#include "messages/startup_messages.h"
#include "messages/user_records.h"
#include "model/measurement_state.h"
#include "model/nonlinear_calibration.h"
#include "model/recorded_measurements.h"
#include "model/skew_setup.h"
#include "orvek/corrections/linear.h"
#include "orvek/messages/device_port.h"

namespace tabulon::model {

using orvek::corrections::linear::LinearAxisConfiguration;
using orvek::messages::DevicePort;

// An (x, y) position, metres.
using PositionPair = std::pair<double, double>;

struct Model {
  // Feature switches.
  bool user_management_enabled = true;
  bool x_only_operation_enabled = false;
  bool nonlinear_correction_enabled = true;
  bool skew_correction_enabled = true;

  // Axis corrections and the position pipeline's readings, [X, Y].
  LinearAxisConfiguration x_axis_configuration;
  LinearAxisConfiguration y_axis_configuration;
  std::array<std::optional<double>, 2> raw_positions;
  std::array<std::optional<double>, 2> linear_positions;
  std::optional<PositionPair> nonlinear_position;
  std::optional<PositionPair> skew_position;
  SkewSetup skew_setup;
  std::optional<NonlinearCalibration> nonlinear_calibration;

  // The measurement in progress and the finished ones, in recording order; memory only.
  MeasureState measure_state;
  RecordedMeasurements recorded_measurements;

  messages::Units units = messages::Units::Millimeters2Dp;
  std::vector<messages::User> users;
  std::optional<messages::User> current_user;

  // The port name saved after the last successful connect, and the device open now.
  std::optional<std::string> default_device;
  std::optional<DevicePort> connected_device;

  std::optional<std::uint32_t> camera_index;
  messages::CameraOverlayState camera_overlay_state;

  application_db::DbPool db_pool;
};

// The model as the commands and the hardware task share it: behind its own lock.
using ModelState = base::Guarded<Model>;

// Reads every stored setting in a fixed order, with its default where a row is missing, and
// builds the model, which keeps `pool`. The first failing step ends the load with a database
// StartupFailure whose context names the step and whose source is the database error's debug text.
base::Expected<Model, messages::StartupFailure> load_all_from_db(application_db::DbPool pool);

}  // namespace tabulon::model
