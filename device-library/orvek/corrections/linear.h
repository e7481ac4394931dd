// The linear correction of one measuring axis. Lengths are metres in memory and millimetres on the
// JSON wire; the scale factor is the same number in both.
#pragma once

#include <optional>
#include <string_view>

#include "wire/codec.h"

namespace orvek::corrections::linear {

inline constexpr std::string_view kLinearModulePath = "orvek_hardware::corrections::linear";

struct LinearAxisConfiguration {
  double offset = 0.0;        // metres
  double datum_preset = 0.0;  // metres
  double scale = 1.0;         // a factor
  std::optional<double> angle_gage_pivot_distance;  // metres; absent when none is set

  friend bool operator==(const LinearAxisConfiguration&, const LinearAxisConfiguration&) = default;
};

// {"offset":mm,"datumPreset":mm,"scale":n,"angleGagePivotDistance":mm|null}; a value that is not
// finite after scaling is written as null.
void write_json(wire::JsonWriter& w, const LinearAxisConfiguration& config);

// The command argument form: an object (unknown keys skipped, the pivot distance optional or null)
// or an array of the four fields in declared order. Errors are the JSON decoder's texts, e.g.
// "missing field `scale`"; the caller wraps them into the command's rejection.
wire::ReadResult<LinearAxisConfiguration> read_json(const wire::Json& value,
                                                    wire::Tag<LinearAxisConfiguration>);

wire::types::TypeExpr describe(wire::types::TypeCollection& collection,
                               wire::Tag<LinearAxisConfiguration>);

}  // namespace orvek::corrections::linear
