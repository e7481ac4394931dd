// One `axis_configurations` row per axis: the linear correction in millimetres (the scale as it
// is). The angle-gage pivot distance is not stored, so it is absent after every load.
#pragma once

#include <cstdint>
#include <optional>

#include "application_db/connection_pool.h"
#include "application_db/run_statement.h"
#include "orvek/corrections/linear.h"

namespace tabulon::application_db {

using orvek::corrections::linear::LinearAxisConfiguration;

inline constexpr std::uint8_t kAxisX = 1;
inline constexpr std::uint8_t kAxisY = 2;

// The stored configuration of `axis` in metres; none when the axis has no row.
base::Expected<std::optional<LinearAxisConfiguration>, ApplicationDbError> read_axis_configuration(
    const DbPool& pool, std::uint8_t axis);

// Writes the whole row of `axis`, creating it on the first save.
DbResult save_axis_configuration(const DbPool& pool, std::uint8_t axis, LinearAxisConfiguration configuration);
// The same on a connection the caller holds, inside the caller's transaction if it opened one.
DbResult save_axis_configuration(Connection& connection, std::uint8_t axis, LinearAxisConfiguration configuration);

}  // namespace tabulon::application_db
