// A recorded measurement as the free-measurement list sends it: the same kind, its name and uuid
// text, every value converted to millimetres and degrees.
#pragma once

#include "messages/measurement_records.h"
#include "model/measurement_state.h"

namespace tabulon::model {

messages::Measurement page_measurement(const RecordedMeasurement& measurement);

}  // namespace tabulon::model
