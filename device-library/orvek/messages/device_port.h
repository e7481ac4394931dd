// A device that answered on a serial port: its kind, the port name, the speed at which it answered
// and its firmware version text. A plain value; it holds no open port.
#pragma once

#include <string>
#include <string_view>

#include "orvek/devices/serial_baud_rate.h"
#include "wire/codec.h"

namespace orvek::messages {

inline constexpr std::string_view kMessagesModulePath = "orvek_hardware::messages";

// The three device kinds, in declared order.
enum class DeviceKind : std::uint8_t {
  VornixV3,  // multiplexer, version 3
  LunetV3,   // wireless receiver, version 3
  LunetV4,   // wireless receiver, version 4
};

struct DevicePort {
  DeviceKind kind = DeviceKind::VornixV3;
  std::string com_port;
  devices::SerialBaudRate baud_rate = devices::SerialBaudRate::B9600;
  std::string fw_version;

  friend bool operator==(const DevicePort&, const DevicePort&) = default;
};

// "VornixV3", "LunetV3", "LunetV4".
std::string_view variant_name(DeviceKind kind);
// The JSON tag: "vornixV3", "lunetV3", "lunetV4".
std::string_view json_tag(DeviceKind kind);

// VornixV3 { com_port: "…", baud_rate: B9600, fw_version: "…" }
void append_debug(std::string& out, const DevicePort& port);
std::string debug_text(const DevicePort& port);

// {"type":…,"comPort":…,"baudRate":…,"fwVersion":…}; a list of ports goes through wire::write_json.
void write_json(wire::JsonWriter& w, const DevicePort& port);
// Also registers SerialBaudRate.
wire::types::TypeExpr describe(wire::types::TypeCollection& collection, wire::Tag<DevicePort>);

}  // namespace orvek::messages
