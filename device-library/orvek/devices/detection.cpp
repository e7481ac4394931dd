#include "orvek/devices/detection.h"

#include <functional>
#include <future>
#include <optional>
#include <string>

#include "orvek/devices/exchange.h"

namespace orvek::devices {
namespace {

using messages::DeviceKind;
using messages::DevicePort;

struct Probe {
  char terminator;
  base::Expected<std::string, MessageParseError> (*run)(SerialLink&, std::string&);
  DeviceKind kind;
};

// The receiver v3 probe runs before the receiver v4 one: both expect the same reply prefix, so
// the order alone decides the kind of a receiver that would answer either.
constexpr Probe kProbes[] = {
    {kLineFeed, probe_vornix_v3_firmware, DeviceKind::VornixV3},
    {kCarriageReturn, probe_lunet_v3_firmware, DeviceKind::LunetV3},
    {kLineFeed, probe_lunet_v4_firmware, DeviceKind::LunetV4},
};

constexpr UsbIds kAcceptedUsb[] = {{0x10C4, 0xEA60}, {0x04D8, 0xC246}, {0x04D8, 0x0000}};

// Runs the probes on an open port; the kind and firmware text of the first that answers.
std::optional<std::pair<DeviceKind, std::string>> identify(SerialLink& link) {
  std::string buffer;
  for (const Probe& probe : kProbes) {
    drain(link, buffer);
    const std::string_view terminator(&probe.terminator, 1);
    if (!link.write_all(terminator) || !link.write_all(terminator)) continue;
    auto version = probe.run(link, buffer);
    if (version) return std::make_pair(probe.kind, std::move(*version));
  }
  return std::nullopt;
}

// The device on one port: the first speed at which a probe answers.
std::optional<DevicePort> probe_port(const std::string& name, const LinkOpener& open) {
  for (SerialBaudRate speed : kDetectionSpeedOrder) {
    auto port = open(name, speed);
    if (!port) continue;
    auto identity = identify(**port);
    if (identity) return DevicePort{identity->first, name, speed, std::move(identity->second)};
  }
  return std::nullopt;
}

}  // namespace

bool is_accepted_usb(const UsbIds& ids) {
  for (const UsbIds& accepted : kAcceptedUsb) {
    if (ids == accepted) return true;
  }
  return false;
}

std::vector<DevicePort> scan_ports(const std::vector<PortEntry>& ports, const std::optional<DevicePort>& held,
                                   const LinkOpener& open) {
  // Ports are independent: each is probed on a thread of its own, so a pass costs about its
  // slowest port; the results keep the order of the list.
  std::vector<std::future<std::optional<DevicePort>>> probes;
  probes.reserve(ports.size());
  for (const PortEntry& entry : ports) {
    if (held && entry.name == held->com_port) {
      std::promise<std::optional<DevicePort>> known;
      known.set_value(held);
      probes.push_back(known.get_future());
      continue;
    }
    if (entry.usb && !is_accepted_usb(*entry.usb)) continue;
    probes.push_back(std::async(std::launch::async, probe_port, entry.name, std::cref(open)));
  }
  std::vector<DevicePort> found;
  for (auto& probe : probes) {
    if (std::optional<DevicePort> port = probe.get()) found.push_back(std::move(*port));
  }
  return found;
}

base::Expected<std::vector<DevicePort>, SerialPortError> detect_device_ports(const std::optional<DevicePort>& held) {
  return list_serial_ports().transform([&held](const std::vector<PortEntry>& ports) { return scan_ports(ports, held); });
}

}  // namespace orvek::devices
