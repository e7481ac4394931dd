// The measurement in progress and the recorded list: starting, renaming and clearing measurements,
// and advancing the state with a captured point. The caller holds the model lock and sends the
// events; nothing here touches the database.
#pragma once

#include <string>
#include <string_view>

#include "model/model.h"

namespace tabulon::model {

enum class MeasurementKind { Point, Line, LineStraightness, ArcLength };

// "Point", "Line", "Line with Straightness" or "Arc Length", followed by " (n)" when n ≥ 1.
std::string default_measurement_name(MeasurementKind kind, std::size_t recorded_of_kind);

// Replaces whatever is in progress (dropping its points) by a new measurement of `kind`, named by
// how many of that kind are recorded.
void start_measurement(Model& model, MeasurementKind kind, Uuid uuid);

// Renames the measurement in progress or else the first recorded one with that identifier, given in
// any of the accepted text forms. False, with nothing changed, when none matches.
bool rename_measurement(Model& model, std::string_view uuid_text, std::string name);

// Free roam, no records, the skew set-up back to its start (and the skew-corrected pair cleared
// while skew correction is on).
void reset_free_roam(Model& model);

// Advances the measurement in progress with a point already in the skew frame, recording the
// measurement when this point completes it. `finish_compound` matters only to a straightness
// measurement, which needs three points or more to finish.
void capture_point(Model& model, const ModelPoint& point, bool finish_compound);

}  // namespace tabulon::model
