// Device settings as the reply parsers return them. The enumerations list the values in the order
// of the devices' codes (from 0); numeric codes whose meaning is the device's stay numbers.
#pragma once

#include <cstdint>

namespace orvek::devices {

enum class EchoMode : std::uint8_t { On, Off };
enum class RecordMarker : std::uint8_t { On, Off };
// The multiplexer's and the receiver v4's field separator; the receiver v3 reports a character.
enum class Delimiter : std::uint8_t { Tab, Space, Comma };
enum class Terminator : std::uint8_t { CrLf, Cr, LfCr, CrCr, Semicolon, Asterisk };
// The multiplexer reports only the first two.
enum class Units : std::uint8_t { Millimetres, Inches, DroDefined };
enum class LongScaleUsage : std::uint8_t { Enabled, Disabled };

struct OutputMode {
  std::uint8_t code = 0;
  friend bool operator==(const OutputMode&, const OutputMode&) = default;
};
struct ScaleDirection {
  std::uint8_t code = 0;
  friend bool operator==(const ScaleDirection&, const ScaleDirection&) = default;
};
struct DisplayResolution {
  std::uint8_t code = 0;
  friend bool operator==(const DisplayResolution&, const DisplayResolution&) = default;
};
struct LinearMultiplier {
  double value = 1.0;
  friend bool operator==(const LinearMultiplier&, const LinearMultiplier&) = default;
};

// A per-axis reply: the axis index counted from 0, and the value.
template <class T>
struct AxisValue {
  std::uint8_t axis_index = 0;
  T value{};
  friend bool operator==(const AxisValue&, const AxisValue&) = default;
};

// How far from its zero a position may lie, either way, in metres. No measuring table reaches a
// kilometre: a position line beyond it is a broken line, refused as one, and a corrected position
// beyond it is no position. Every coordinate the program measures with then stays small enough
// that no sum, product or square of them overflows.
inline constexpr double kPositionLimitMetres = 1000.0;

// A streamed position of one axis, already in metres, within kPositionLimitMetres.
struct Position {
  std::uint8_t axis_index = 0;
  double metres = 0.0;
  friend bool operator==(const Position&, const Position&) = default;
};

}  // namespace orvek::devices
