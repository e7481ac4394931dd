// The position that point capture, the live measurement list and the skew commands work from: the
// nonlinear-corrected pair while nonlinear correction is on (with no fallback when it is absent),
// the linear pair otherwise, which needs both its X and its Y. Not yet in the skew frame.
#pragma once

#include <optional>

#include "model/model.h"

namespace tabulon::model {

inline std::optional<PositionPair> input_position(const Model& model) {
  if (model.nonlinear_correction_enabled) return model.nonlinear_position;
  const auto& [x, y] = model.linear_positions;
  if (!x || !y) return std::nullopt;
  return PositionPair{*x, *y};
}

}  // namespace tabulon::model
