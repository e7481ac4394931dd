// Line processing of a connected device: one poll reads what arrived, classifies every complete
// line (a position in metres, a setting reply that is stored and reported, an echo or notice that
// is dropped, or unrecognised text), and, when nothing arrived, sends the next queued command at
// the kind's pace.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/expected.h"
#include "orvek/devices/connection.h"
#include "orvek/devices/errors.h"
#include "orvek/devices/settings.h"

namespace orvek::devices {

// A line no parser recognised, as text.
struct Unrecognized {
  std::string text;
  friend bool operator==(const Unrecognized&, const Unrecognized&) = default;
};

// The fixed text reported for a line longer than kMaxLineLength, which is dropped.
inline constexpr std::string_view kLineTooLongText = "Device line too long";
// The fixed text reported for a position line whose value lies beyond kPositionLimitMetres.
inline constexpr std::string_view kPositionOutOfRangeText = "Position out of range";

namespace vornix_v3 {
struct AxisStatusReport {
  std::uint8_t value = 0;
  friend bool operator==(const AxisStatusReport&, const AxisStatusReport&) = default;
};
struct AxisSetting {
  std::uint8_t axis_index = 0;
  std::variant<Units, ScaleDirection, LongScaleUsage, LinearMultiplier, DisplayResolution, EncoderSensitivity> value;
  friend bool operator==(const AxisSetting&, const AxisSetting&) = default;
};
using VornixV3Message = std::variant<Position, EchoMode, OutputMode, Delimiter, RecordMarker, Terminator, AxisSetting,
                                     AxisStatusReport, Unrecognized>;
}  // namespace vornix_v3

namespace lunet_v4 {
struct KeyboardDelimiters {
  std::array<KeyboardDelimiter, kKeyboardDelimiterSlots> slots{};  // all three, after the update
  friend bool operator==(const KeyboardDelimiters&, const KeyboardDelimiters&) = default;
};
struct AxisSetting {
  std::uint8_t axis_index = 0;
  std::variant<Units, ScaleDirection, LongScaleUsage, OutputPorts, LinearMultiplier, DisplayResolution,
               KeyboardDelimiters>
      value;
  friend bool operator==(const AxisSetting&, const AxisSetting&) = default;
};
using LunetV4Message = std::variant<Position, EchoMode, OutputMode, KeyboardOutput, Delimiter, RecordMarker,
                                    Terminator, AxisSetting, AxisStatus, Unrecognized>;
}  // namespace lunet_v4

namespace lunet_v3 {
struct DelimiterChar {
  char value = '\t';
  friend bool operator==(const DelimiterChar&, const DelimiterChar&) = default;
};
struct AxisSetting {
  std::uint8_t axis_index = 0;
  std::variant<Units, ScaleDirection, LongScaleUsage> value;
  friend bool operator==(const AxisSetting&, const AxisSetting&) = default;
};
using TransmitterTypeReport = AxisValue<TransmitterType>;
using LunetV3Message = std::variant<Position, OutputMode, DelimiterChar, EchoMode, RecordMarker, Terminator,
                                    AssociationMode, RfChannel, AxisSetting, TransmitterTypeReport, Unrecognized>;
}  // namespace lunet_v3

using DeviceMessage = std::variant<lunet_v3::LunetV3Message, lunet_v4::LunetV4Message, vornix_v3::VornixV3Message>;

// The position a message carries, of whichever kind; nullptr for every other message.
const Position* position_of(const DeviceMessage& message);
// The unrecognised text a message carries; nullptr for every other message.
const Unrecognized* unrecognized_of(const DeviceMessage& message);

using LineResult = base::Expected<DeviceMessage, MessageParseError>;

// One poll. Disconnected: sleeps 100 ms and reports nothing. Otherwise it reads until silence
// (bounded, see serial_link.h) and returns one result per complete line that reports something,
// in arrival order; echoes, notices and blank lines leave no entry. When nothing at all arrived it
// runs the pacing instead. A read failure ("Read error: …" also goes to standard output) or a failed
// paced write is returned as a single IoError; the caller disconnects on it. The connection stays
// usable after every other error.
std::vector<LineResult> process_device_line(DeviceConnection& connection);

// The fields of a line: at every tab (Tab), blank (Space) or comma (Comma). Empty fields count.
std::vector<std::string_view> split_by_delimiter(std::string_view line, Delimiter delimiter);
std::vector<std::string_view> split_by_char(std::string_view line, char separator);

}  // namespace orvek::devices
