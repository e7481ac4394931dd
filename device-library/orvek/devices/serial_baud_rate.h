// The serial line speeds of the devices, with their JSON text, debug text and type description.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "wire/codec.h"

namespace orvek::devices {

inline constexpr std::string_view kDevicesModulePath = "orvek_hardware::devices";

// Declared in ascending order; the numbers 0..6 are the variants' positions. <termios.h> defines
// macros with the variants' names: include it after this header and name no variant below it.
enum class SerialBaudRate : std::uint8_t { B1200, B2400, B9600, B19200, B38400, B57600, B115200 };

inline constexpr std::array<SerialBaudRate, 7> kAllSerialBaudRates = {
    SerialBaudRate::B1200,  SerialBaudRate::B2400,  SerialBaudRate::B9600,  SerialBaudRate::B19200,
    SerialBaudRate::B38400, SerialBaudRate::B57600, SerialBaudRate::B115200};

// Bits per second handed to the serial port when it is opened.
std::uint32_t bits_per_second(SerialBaudRate rate);
// The speed for a bits-per-second figure, if it is one of the seven.
std::optional<SerialBaudRate> serial_baud_rate_from_bits(std::uint32_t bits);

// "b1200" … "b115200".
std::string_view json_text(SerialBaudRate rate);
// "B1200" … "B115200".
std::string_view variant_name(SerialBaudRate rate);

void append_debug(std::string& out, SerialBaudRate rate);
std::string debug_text(SerialBaudRate rate);

void write_json(wire::JsonWriter& w, SerialBaudRate rate);
wire::types::TypeExpr describe(wire::types::TypeCollection& collection, wire::Tag<SerialBaudRate>);

}  // namespace orvek::devices
