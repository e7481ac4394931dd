// The skew frame: positions relative to the operator's origin, turned so that +X runs from the
// origin towards the skew point. The matrix always follows from the four coordinates.
#pragma once

#include <array>

#include "messages/switch_records.h"
#include "model/skew_setup.h"

namespace tabulon::model {

using PositionPair = std::pair<double, double>;

// The matrix rule: origin O (or (0, 0) unless both its coordinates are set), θ the direction from
// O towards the skew point (0 unless both of its coordinates are set); rows (c, s, −X0·c − s·Y0)
// and (−s, c, s·X0 − c·Y0) in millimetres, column by column with the third row (0, 0, 1).
std::array<double, 9> skew_matrix(const SkewSetup& setup);

// The pair (metres) moved into the skew frame: scaled to millimetres, transformed by the matrix's
// first two rows, scaled back.
PositionPair apply_skew_transform(const SkewSetup& setup, const PositionPair& position);

// none / origin / full, from which coordinates are set.
messages::SkewState skew_state(const SkewSetup& setup);

// Which pair of coordinates a skew capture writes.
enum class SkewTarget { Origin, Point };

// Takes `input`'s x and then its y into the target's coordinates as the flags say, recomputing the
// matrix after each.
void capture_skew_coordinates(SkewSetup& setup, SkewTarget target, bool set_x, bool set_y,
                              const PositionPair& input);

}  // namespace tabulon::model
