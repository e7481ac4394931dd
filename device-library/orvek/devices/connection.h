// The connected-device state and the connection query that makes it: open the port of a detected
// device, check its firmware probe, read every setting the line processing needs, and queue the
// first position requests. The state is owned by one thread (the hardware task) at a time.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <variant>

#include "orvek/devices/errors.h"
#include "orvek/devices/lunet_v3/replies.h"
#include "orvek/devices/lunet_v4/replies.h"
#include "orvek/devices/serial_baud_rate.h"
#include "orvek/devices/serial_link.h"
#include "orvek/devices/serial_port.h"
#include "orvek/devices/settings.h"
#include "orvek/devices/vornix_v3/replies.h"
#include "orvek/messages/device_port.h"

namespace orvek::devices {

// What every connected kind holds. Destroying it closes the port.
struct OpenDevice {
  std::string com_port;
  SerialBaudRate baud_rate = SerialBaudRate::B9600;
  std::string fw_version;  // as the probe returned it at connection
  std::unique_ptr<SerialLink> port;
  std::string line_buffer;  // received bytes not yet consumed as lines
  // Set while the rest of an over-long line is being thrown away (up to its terminator).
  bool discarding_long_line = false;
  // Complete command texts (terminator included) waiting for the pacing; the hardware task
  // appends (autoconfigure), each paced send removes the front entry.
  std::deque<std::string> command_queue;
};

struct VornixV3Connection : OpenDevice {
  EchoMode echo_mode = EchoMode::Off;
  OutputMode output_mode;
  Delimiter delimiter = Delimiter::Tab;
  RecordMarker record_marker = RecordMarker::Off;
  Terminator terminator = Terminator::Cr;
  std::array<vornix_v3::AxisSettingsMux, vornix_v3::kAxisCount> axes{};
  std::uint8_t axis_status = 0;
  std::uint64_t poll_counter = 0;
};

struct LunetV4Connection : OpenDevice {
  EchoMode echo_mode = EchoMode::Off;
  OutputMode output_mode;
  lunet_v4::KeyboardOutput keyboard_output;
  Delimiter delimiter = Delimiter::Tab;
  RecordMarker record_marker = RecordMarker::Off;
  Terminator terminator = Terminator::Cr;
  lunet_v4::AxisSettingsList axes{};
  bool status_seen = false;  // the periodic "stat" is sent only once a status reply was parsed
  lunet_v4::AxisStatus axis_status;
  std::uint64_t poll_counter = 0;
};

// The receiver v3 keeps the settings read at connection: later replies are reported, not stored.
struct LunetV3Connection : OpenDevice {
  OutputMode output_mode;
  char delimiter_char = '\t';
  EchoMode echo_mode = EchoMode::Off;
  RecordMarker record_marker = RecordMarker::Off;
  Terminator terminator = Terminator::Cr;
  lunet_v3::RfChannel rf_channel;
  lunet_v3::TransmitterList transmitters{};
  lunet_v3::AssociationMode association = lunet_v3::AssociationMode::Disabled;
  std::uint64_t send_countdown = 5;
};

struct Disconnected {};

using DeviceConnection = std::variant<Disconnected, LunetV3Connection, LunetV4Connection, VornixV3Connection>;

// Opens and configures the device of `port`, at its speed, speaking its kind's protocol. Blocks for
// the whole configuration. On failure the port is closed again. The port is opened with `open`.
base::Expected<DeviceConnection, DeviceConnectionError> query_device_configuration(
    messages::DevicePort port, const LinkOpener& open = open_serial_link);

// The same on a link that is already open (what the query does after opening the port).
base::Expected<DeviceConnection, DeviceConnectionError> configure_device(const messages::DevicePort& port,
                                                                         std::unique_ptr<SerialLink> link);

// The position request "r <axis number>\n" for axis numbers 1..count, in rising order.
std::deque<std::string> position_requests(std::size_t count);

}  // namespace orvek::devices
