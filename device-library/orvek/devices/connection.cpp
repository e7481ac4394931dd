/*
 * Turns a serial link into a connection value that holds the device's settings. The link is
 * drained and probed for its firmware text, then the query sequence for the port's kind fills a
 * connection, and last the link, the read buffer and the firmware text are moved into it. One link
 * and one buffer serve all the exchanges, so the steps run strictly one after another. A failure
 * on the way returns an error, and the link is destroyed with the call that owned it.
 */
#include "orvek/devices/connection.h"

#include "orvek/devices/exchange.h"
#include "orvek/devices/serial_port.h"

namespace orvek::devices {
namespace {

using messages::DeviceKind;
using messages::DevicePort;

// The v3 receiver's queries below end in a carriage return and the other kinds' in a line feed, so
// the bytes sent ahead of the probe have to follow the kind.
char terminator_of(DeviceKind kind) {
  return kind == DeviceKind::LunetV3 ? lunet_v3::kTerminator : kLineFeed;
}

SerialPortCommunicationFailed communication_failed(const DevicePort& port, MessageParseError source) {
  return SerialPortCommunicationFailed{port.com_port, port.baud_rate, std::move(source)};
}

// Drain, the terminator twice, then the kind's firmware probe: the firmware text, or the error that
// tells an absent device (a time-out) from a failing one.
base::Expected<std::string, DeviceConnectionError> open_and_probe(const DevicePort& port, SerialLink& link,
                                                                  std::string& buffer) {
  const char terminator = terminator_of(port.kind);
  drain(link, buffer);
  // A time-out in either write counts as an absent device too, not just one in the probe. The
  // pointer io refers into error, so it is tested before error is moved.
  auto fail = [&](MessageParseError error) -> base::Expected<std::string, DeviceConnectionError> {
    if (const IoError* io = error.io_error(); io && io->is_timeout()) {
      return base::unexpected(DeviceNotTeravaneDevice{port.com_port, port.baud_rate});
    }
    return base::unexpected(communication_failed(port, std::move(error)));
  };
  // A view of a single char with no closing zero, so the length has to be given.
  const std::string_view one(&terminator, 1);
  // These go out after the drain, so whatever the device answers to them is still ahead of the
  // probe's own answer.
  for (int i = 0; i < 2; ++i) {
    if (auto written = link.write_all(one); !written) return fail(MessageParseError(std::move(written).error()));
  }
  base::Expected<std::string, MessageParseError> version = [&] {
    switch (port.kind) {
      case DeviceKind::VornixV3: return probe_vornix_v3_firmware(link, buffer);
      case DeviceKind::LunetV3: return probe_lunet_v3_firmware(link, buffer);
      case DeviceKind::LunetV4: return probe_lunet_v4_firmware(link, buffer);
    }
    // Reached only when kind holds none of the enumerators. configure_device falls back to the
    // same family, so probe and queries agree.
    return probe_vornix_v3_firmware(link, buffer);
  }();
  if (!version) return fail(std::move(version).error());
  return std::move(*version);
}

// The count follows from the connection's static type. Disconnected has no overload, which is why
// configure_device leaves it out at compile time.
std::size_t axis_count_of(const VornixV3Connection&) { return vornix_v3::kAxisCount; }
std::size_t axis_count_of(const LunetV4Connection&) { return lunet_v4::kAxisCount; }
std::size_t axis_count_of(const LunetV3Connection&) { return lunet_v3::kAxisCount; }

void take_over(OpenDevice& device, const DevicePort& port, std::string fw_version, std::unique_ptr<SerialLink> link,
               std::string buffer, std::size_t axis_count) {
  device.com_port = port.com_port;
  device.baud_rate = port.baud_rate;
  device.fw_version = std::move(fw_version);
  device.port = std::move(link);
  // Bytes already read but not yet used go along with the link, or the start of a line could be
  // lost.
  device.line_buffer = std::move(buffer);
  // The queue starts with one position request for each axis.
  device.command_queue = position_requests(axis_count);
}

base::Expected<DeviceConnection, MessageParseError> query_vornix(SerialLink& link, std::string& buffer) {
  using namespace vornix_v3;
  VornixV3Connection c;
  ExchangeSequence ask(link, buffer, kTerminator);
  ask("e\n", parse_vornix_echo, [&](EchoMode v) { c.echo_mode = v; });
  ask("o\n", parse_vornix_output_mode, [&](OutputMode v) { c.output_mode = v; });
  ask("d\n", parse_vornix_delimiter, [&](Delimiter v) { c.delimiter = v; });
  ask("m\n", parse_vornix_record_marker, [&](RecordMarker v) { c.record_marker = v; });
  ask("t\n", parse_vornix_terminator, [&](Terminator v) { c.terminator = v; });
  // The settings queries below use the link directly and know nothing of a failure held in ask, so
  // it has to be checked before they start.
  if (ask.failed()) return base::unexpected(ask.take_failure());
  for (std::uint8_t axis = 0; axis < kAxisCount; ++axis) {
    auto settings = query_vornix_v3_settings(link, buffer, axis);
    if (!settings) return base::unexpected(std::move(settings).error());
    c.axes[axis] = *settings;
  }
  ask("stat\n", parse_vornix_axis_status, [&](std::uint8_t v) { c.axis_status = v; });
  // The check above covered only the first group; "stat" was asked after it.
  if (ask.failed()) return base::unexpected(ask.take_failure());
  c.poll_counter = 0;
  return DeviceConnection(std::move(c));
}

base::Expected<DeviceConnection, MessageParseError> query_lunet_v4(SerialLink& link, std::string& buffer) {
  using namespace lunet_v4;
  LunetV4Connection c;
  ExchangeSequence ask(link, buffer, kTerminator);
  ask("e\n", parse_lunet_v4_echo, [&](EchoMode v) { c.echo_mode = v; });
  ask("o\n", parse_lunet_v4_output_mode, [&](OutputMode v) { c.output_mode = v; });
  ask("ko\n", parse_lunet_v4_keyboard_output, [&](KeyboardOutput v) { c.keyboard_output = v; });
  ask("d\n", parse_lunet_v4_delimiter, [&](Delimiter v) { c.delimiter = v; });
  ask("m\n", parse_lunet_v4_record_marker, [&](RecordMarker v) { c.record_marker = v; });
  ask("t\n", parse_lunet_v4_terminator, [&](Terminator v) { c.terminator = v; });
  if (ask.failed()) return base::unexpected(ask.take_failure());
  auto axes = query_lunet_v4_all_axes(link, buffer);
  if (!axes) return base::unexpected(std::move(axes).error());
  c.axes = *axes;
  // A receiver that does not answer "stat" still connects; its periodic status stays off.
  auto status = command_exchange<AxisStatus>(link, buffer, "stat\n", kTerminator, parse_axis_status);
  // Asked outside the sequence, because a failure held in ask would end the whole connection.
  if (status) {
    c.status_seen = true;
    c.axis_status = *status;
  } else if (const IoError* io = status.error().io_error(); io && io->is_timeout()) {
    c.status_seen = false;
  } else {
    // Only silence is accepted: an answer that cannot be parsed, or another I/O error, still fails
    // the connection.
    return base::unexpected(std::move(status).error());
  }
  c.poll_counter = 0;
  return DeviceConnection(std::move(c));
}

base::Expected<DeviceConnection, MessageParseError> query_lunet_v3(SerialLink& link, std::string& buffer) {
  using namespace lunet_v3;
  LunetV3Connection c;
  ExchangeSequence ask(link, buffer, kTerminator);
  ask("o\r", parse_lunet_v3_output_mode, [&](OutputMode v) { c.output_mode = v; });
  ask("d\r", parse_lunet_v3_delimiter, [&](char v) { c.delimiter_char = v; });
  ask("e\r", parse_lunet_v3_echo, [&](EchoMode v) { c.echo_mode = v; });
  ask("m\r", parse_lunet_v3_record_marker, [&](RecordMarker v) { c.record_marker = v; });
  ask("t\r", parse_lunet_v3_terminator, [&](Terminator v) { c.terminator = v; });
  ask("f\r", parse_lunet_v3_rf_channel, [&](RfChannel v) { c.rf_channel = v; });
  // Checked here for the same reason as in query_vornix: the transmitter queries go past ask.
  if (ask.failed()) return base::unexpected(ask.take_failure());
  auto transmitters = query_lunet_v3_transmitters(link, buffer);
  if (!transmitters) return base::unexpected(std::move(transmitters).error());
  c.transmitters = *transmitters;
  ask("a\r", parse_lunet_v3_association, [&](AssociationMode v) { c.association = v; });
  if (ask.failed()) return base::unexpected(ask.take_failure());
  c.send_countdown = 5;
  return DeviceConnection(std::move(c));
}

}  // namespace

std::deque<std::string> position_requests(std::size_t count) {
  // Axis numbers start at 1 on the wire, while query_vornix counts from 0. A count of 3 queues
  // axes 1, 2 and 3 in that order; 0 gives an empty queue.
  std::deque<std::string> requests;
  // Every kind asks with a line feed, the receiver v3 too.
  for (unsigned axis = 1; axis <= count; ++axis) requests.push_back(format_command("r", axis, kLineFeed));
  return requests;
}

// Takes ownership of the link: on success it ends up in the connection's port, on any error it is
// closed out with this call's argument.
base::Expected<DeviceConnection, DeviceConnectionError> configure_device(const DevicePort& port,
                                                                         std::unique_ptr<SerialLink> link) {
  std::string buffer;
  auto fw_version = open_and_probe(port, *link, buffer);
  if (!fw_version) return base::unexpected(std::move(fw_version).error());

  base::Expected<DeviceConnection, MessageParseError> queried = [&] {
    switch (port.kind) {
      case DeviceKind::VornixV3: return query_vornix(*link, buffer);
      case DeviceKind::LunetV3: return query_lunet_v3(*link, buffer);
      case DeviceKind::LunetV4: return query_lunet_v4(*link, buffer);
    }
    return query_vornix(*link, buffer);
  }();
  // A time-out here is a communication failure, not an absent device, since the device has already
  // answered the probe.
  if (!queried) return base::unexpected(communication_failed(port, std::move(queried).error()));

  DeviceConnection connection = std::move(*queried);
  std::visit(
      [&](auto& device) {
        // Disconnected has nothing to take over, and the call would not compile for it. The
        // visitor runs once, for the alternative held, so moving the captured values is sound.
        if constexpr (!std::is_same_v<std::decay_t<decltype(device)>, Disconnected>) {
          take_over(device, port, std::move(*fw_version), std::move(link), std::move(buffer),
                    axis_count_of(device));
        }
      },
      connection);
  return connection;
}

base::Expected<DeviceConnection, DeviceConnectionError> query_device_configuration(DevicePort port,
                                                                                   const LinkOpener& open) {
  auto opened = open(port.com_port, port.baud_rate);
  // Failing to open has its own error, apart from a port that opens but stays silent or answers
  // badly.
  if (!opened) return base::unexpected(SerialPortConnectionFailed{port.com_port, port.baud_rate, std::move(opened).error()});
  return configure_device(port, std::move(*opened));
}

}  // namespace orvek::devices
