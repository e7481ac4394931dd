// The serial ports of this computer, as the scan sees them: a name to open, and the USB vendor and
// product ids when the port sits on a USB device.
//
// Ports come from udev (the "tty" subsystem; virtual terminals and legacy UART slots without
// hardware are left out), followed by the paths listed in the environment setting
// TABULON_EXTRA_PORTS (colon-separated, e.g. the simulator's pseudo-terminals), which count as
// ports of no particular kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "orvek/devices/errors.h"

namespace orvek::devices {

inline constexpr const char* kExtraPortsVariable = "TABULON_EXTRA_PORTS";

struct UsbIds {
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  friend bool operator==(const UsbIds&, const UsbIds&) = default;
};

struct PortEntry {
  std::string name;            // the path the port is opened by
  std::optional<UsbIds> usb;   // absent for ports of any other kind
  friend bool operator==(const PortEntry&, const PortEntry&) = default;
};

// The ports udev knows, then the extra ones; a path is listed once. Fails only when udev cannot be
// queried at all.
base::Expected<std::vector<PortEntry>, SerialPortError> list_serial_ports();

// The paths of a TABULON_EXTRA_PORTS value; empty items are skipped.
std::vector<PortEntry> parse_extra_ports(std::string_view value);

}  // namespace orvek::devices
