/*
 * Finds the name and identifier inside whichever alternative a measurement variant holds; the
 * result points into the variant and is valid only until that alternative is replaced.
 */
#include "model/measurement_state.h"

#include <type_traits>

namespace tabulon::model {

const MeasurementId* measurement_id(const MeasureState& state) {
  return std::visit([](const auto& s) -> const MeasurementId* {
    if constexpr (std::is_same_v<std::decay_t<decltype(s)>, measure_state::FreeRoam>) {
      return nullptr;
    } else {
      return &s.id;
    }
  }, state);
}

MeasurementId* measurement_id(MeasureState& state) {
  // The cast to const selects the overload above instead of this one again; removing const
  // afterwards is allowed because state came in non-const.
  return const_cast<MeasurementId*>(measurement_id(static_cast<const MeasureState&>(state)));
}

const MeasurementId& measurement_id(const RecordedMeasurement& measurement) {
  return std::visit([](const auto& m) -> const MeasurementId& { return m.id; }, measurement);
}

MeasurementId& measurement_id(RecordedMeasurement& measurement) {
  return std::visit([](auto& m) -> MeasurementId& { return m.id; }, measurement);
}

}  // namespace tabulon::model
