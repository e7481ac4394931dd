// The single settings the start-up load reads and the commands write through: the feature
// switches, the default device port, the display units and the camera choice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "application_db/connection_pool.h"
#include "application_db/run_statement.h"
#include "messages/user_records.h"

namespace tabulon::application_db {

// The rows of the `features` table.
enum class Feature { UserManagement, XOnlyOperation, NonlinearCorrection, SkewCorrection };

// "user_management", "x_only_operation", "nonlinear_correction", "skew_correction".
std::string_view feature_name(Feature feature);

// The stored switch; none when its row is missing.
base::Expected<std::optional<bool>, ApplicationDbError> read_feature(const DbPool& pool, Feature feature);
DbResult save_feature(const DbPool& pool, Feature feature, bool enabled);

// The port name saved after the last successful connect; none when there is no row.
base::Expected<std::optional<std::string>, ApplicationDbError> read_default_device_port(const DbPool& pool);
DbResult save_default_device_port(const DbPool& pool, std::string_view port);

// ("inches", 1..3) and ("millimeters", 1..2) name a unit; every other row gives Millimeters2Dp.
messages::Units units_from_row(std::string_view units, std::int64_t precision);
struct UnitsRow {
  std::string_view units;
  std::int64_t precision;
};
UnitsRow units_row(messages::Units units);

// The stored units; Millimeters2Dp when there is no row.
base::Expected<messages::Units, ApplicationDbError> read_units(const DbPool& pool);
DbResult save_units(const DbPool& pool, messages::Units units);

// The chosen camera; none when there is no row or it holds null. A stored value outside
// 0..4294967295 is FromDbInt.
base::Expected<std::optional<std::uint32_t>, ApplicationDbError> read_camera_index(const DbPool& pool);
DbResult save_camera_index(const DbPool& pool, std::optional<std::uint32_t> camera_index);

}  // namespace tabulon::application_db
