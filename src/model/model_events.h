// The emitters that copy their payload out of the model at the moment of the emit. Each runs under
// the caller's model lock and returns the emit's failure, if any; commands and request_all_state
// use the same ones, so a page sees one form of each event.
#pragma once

#include <memory>
#include <string>

#include "messages/app_handle.h"
#include "messages/events.h"
#include "messages/measurement_records.h"
#include "messages/position_records.h"
#include "model/model.h"

namespace tabulon::model {

// The three position slots as "position-updated" carries them (metres; the writer converts).
messages::PositionUpdated position_updated(const Model& model);
messages::EmitResult emit_position_updated(const Model& model, const AppHandle& app);

messages::EmitResult emit_connected_device_changed(const Model& model, const AppHandle& app);

// "non-linear-correction-updated": the grid's summary, or null without a grid.
messages::EmitResult emit_non_linear_correction_updated(const Model& model, const AppHandle& app);

// "skew-adjustment-status-updated" with the state the set-up's coordinates give.
messages::EmitResult emit_skew_state(const SkewSetup& setup, const AppHandle& app);

// The measurement list the pages draw: the measurement in progress, drawn with the live position
// as if it were captured now, then every recorded measurement; millimetres and degrees.
messages::FreeMeasurementUpdated build_free_measurement(const Model& model);
// The same list as the event carries it: item 0 written now, the recorded items' JSON as it was
// written when they were recorded (the same text as writing build_free_measurement's payload).
SharedJson free_measurement_json(const Model& model);
messages::EmitResult emit_free_measurement(const Model& model, const AppHandle& app);

}  // namespace tabulon::model
