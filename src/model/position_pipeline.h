// The position pipeline: every axis reading becomes the raw, linear, nonlinear and skew-corrected
// slots of the model, then goes out as "position-updated" and "free-measurement-updated". The
// caller holds the model lock; the events are sent under it, and an emit that fails is dropped.
#pragma once

#include <cstddef>

#include "messages/app_handle.h"
#include "model/model.h"

namespace tabulon::model {

// One reading (metres) for axis 0 (X) or 1 (Y). Other axes, and Y in x-only operation, are ignored
// without an event; an axis with an angle-gage pivot distance only stores its raw reading. A
// corrected position farther than orvek::devices::kPositionLimitMetres from zero, or not a number,
// leaves its slot empty.
void apply_axis_position(Model& model, const AppHandle& app, std::size_t axis, double reading);

// Clears the readings (Y held at 0.0 in x-only operation), then sends the position and the list.
void reset_readings(Model& model, const AppHandle& app);

// The device has gone: drops the model's device record, says so, then resets the readings.
void reset_positions_on_disconnect(Model& model, const AppHandle& app);

}  // namespace tabulon::model
