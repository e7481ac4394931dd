// Points as the model tests write them, in millimetres (the model holds metres), and the tolerance
// most of them compare with.
#pragma once

#include "model/measurement_state.h"

namespace tabulon::model::test_units {

inline ModelPoint mm(double x, double y) { return {x * 0.001, y * 0.001}; }

inline constexpr double kTol = 1e-9;

}  // namespace tabulon::model::test_units
