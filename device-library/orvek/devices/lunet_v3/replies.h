// The wireless receiver v3: up to eight axes ("1" to "8"), each a transmitter associated with the
// receiver; lines end with a carriage return. Its reply parsers and the transmitter-list query.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orvek/devices/exchange.h"
#include "orvek/devices/settings.h"

namespace orvek::devices::lunet_v3 {

inline constexpr char kTerminator = kCarriageReturn;
inline constexpr std::size_t kAxisCount = 8;
// The transmitter list waits longer than the other exchanges: one line per attempt, eight lines.
inline constexpr int kTransmitterListAttempts = 32;

enum class AssociationMode : std::uint8_t { Enabled, Disabled };
enum class TransmitterType : std::uint8_t { Unprogrammed, Encoder, Spc };

struct RfChannel {
  std::uint8_t code = 0;  // 0..15
  friend bool operator==(const RfChannel&, const RfChannel&) = default;
};

struct AxisSettingsV3 {
  ScaleDirection scale_direction;
  LongScaleUsage long_scale_usage = LongScaleUsage::Disabled;
  Units units = Units::Millimetres;
  friend bool operator==(const AxisSettingsV3&, const AxisSettingsV3&) = default;
};

// One axis of the transmitter list: its type, and its settings exactly when it is programmed.
struct Transmitter {
  TransmitterType type = TransmitterType::Unprogrammed;
  std::optional<AxisSettingsV3> settings;
  friend bool operator==(const Transmitter&, const Transmitter&) = default;
};
using TransmitterList = std::array<Transmitter, kAxisCount>;

ParseResult<EchoMode> parse_lunet_v3_echo(std::string_view line);
ParseResult<OutputMode> parse_lunet_v3_output_mode(std::string_view line);
// Never fails: "<space>", "<tab>", or the value part's first byte.
ParseResult<char> parse_lunet_v3_delimiter(std::string_view line);
ParseResult<RecordMarker> parse_lunet_v3_record_marker(std::string_view line);
ParseResult<Terminator> parse_lunet_v3_terminator(std::string_view line);
ParseResult<RfChannel> parse_lunet_v3_rf_channel(std::string_view line);
ParseResult<AssociationMode> parse_lunet_v3_association(std::string_view line);
ParseResult<AxisValue<Units>> parse_lunet_v3_units(std::string_view line);
ParseResult<AxisValue<ScaleDirection>> parse_lunet_v3_scale_direction(std::string_view line);
ParseResult<AxisValue<LongScaleUsage>> parse_lunet_v3_long_scale(std::string_view line);
// "Axis N " starts many lines: every one that is not a type text fails.
ParseResult<AxisValue<TransmitterType>> parse_lunet_v3_transmitter_type(std::string_view line);

// "l": waits (32 attempts, one line each) until all eight axes reported a type, then asks "u", "s",
// "g" of every programmed axis. Incomplete list: SerialParseError "Timeout waiting for response".
base::Expected<TransmitterList, MessageParseError> query_lunet_v3_transmitters(SerialLink& link, std::string& buffer);

}  // namespace orvek::devices::lunet_v3
