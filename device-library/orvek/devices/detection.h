// Port detection: every listed port that is not a USB adapter of another make is opened at up to
// seven speeds, and the three firmware probes are run on it; the first that answers names the
// device's kind, speed and firmware version. Blocks for the whole scan; ports are probed at the same
// time, so a scan lasts about as long as its slowest port (about 2.3 s for a silent one). The port
// the caller itself holds open is never opened (a probe would write into the running device's
// stream): it keeps its place in the result as the caller describes it. A port held open elsewhere
// cannot be opened and is simply missing from the result.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "orvek/devices/errors.h"
#include "orvek/devices/port_listing.h"
#include "orvek/devices/serial_baud_rate.h"
#include "orvek/devices/serial_port.h"
#include "orvek/messages/device_port.h"

namespace orvek::devices {

// The order in which speeds are tried (not ascending).
inline constexpr std::array<SerialBaudRate, 7> kDetectionSpeedOrder = {
    SerialBaudRate::B9600,  SerialBaudRate::B19200,  SerialBaudRate::B2400, SerialBaudRate::B38400,
    SerialBaudRate::B57600, SerialBaudRate::B115200, SerialBaudRate::B1200};

// Whether a USB port's ids are among the maker's adapters; ports of other kinds are always probed.
bool is_accepted_usb(const UsbIds& ids);

// Scans the given ports, in order; one DevicePort per port on which a device answered, and `held`
// in the place of the listed port of its name. Each probe opens its port with `open`.
std::vector<messages::DevicePort> scan_ports(const std::vector<PortEntry>& ports,
                                             const std::optional<messages::DevicePort>& held = std::nullopt,
                                             const LinkOpener& open = open_serial_link);

// Lists the ports and scans them. Fails only when the listing fails.
base::Expected<std::vector<messages::DevicePort>, SerialPortError> detect_device_ports(
    const std::optional<messages::DevicePort>& held = std::nullopt);

}  // namespace orvek::devices
