#include "orvek/devices/port_listing.h"

#include <libudev.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>

namespace orvek::devices {
namespace {

struct UdevDeleter {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <class T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

SerialPortError listing_error(std::string description) {
  return SerialPortError{SerialPortError::Kind::Unknown, IoErrorKind::Other, std::move(description)};
}

std::optional<std::uint16_t> hex_attribute(udev_device* device, const char* name) {
  const char* text = udev_device_get_sysattr_value(device, name);
  if (text == nullptr) return std::nullopt;
  std::string_view view(text);
  std::uint16_t value = 0;
  const auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), value, 16);
  if (ec != std::errc() || end == view.data()) return std::nullopt;
  return value;
}

// A tty with hardware behind it: it has a parent device (virtual terminals, the console and ptmx
// have none), and a serial-core port does not report its UART type as unknown ("0"), as the
// kernel does for the legacy slots it registers whether or not a chip is there.
bool has_hardware(udev_device* tty) {
  if (udev_device_get_parent(tty) == nullptr) return false;
  const char* type = udev_device_get_sysattr_value(tty, "type");
  return type == nullptr || std::string_view(type) != "0";
}

}  // namespace

std::vector<PortEntry> parse_extra_ports(std::string_view value) {
  std::vector<PortEntry> ports;
  while (!value.empty()) {
    const std::size_t colon = value.find(':');
    const std::string_view item = value.substr(0, colon);
    if (!item.empty()) ports.push_back(PortEntry{std::string(item), std::nullopt});
    if (colon == std::string_view::npos) break;
    value.remove_prefix(colon + 1);
  }
  return ports;
}

base::Expected<std::vector<PortEntry>, SerialPortError> list_serial_ports() {
  UdevPtr<udev> context(udev_new());
  if (!context) return base::unexpected(listing_error("Unable to open udev to list the serial ports"));
  UdevPtr<udev_enumerate> enumeration(udev_enumerate_new(context.get()));
  if (!enumeration || udev_enumerate_add_match_subsystem(enumeration.get(), "tty") < 0 ||
      udev_enumerate_scan_devices(enumeration.get()) < 0) {
    return base::unexpected(listing_error("Unable to enumerate the serial ports"));
  }

  std::vector<PortEntry> ports;
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumeration.get())) {
    UdevPtr<udev_device> tty(udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
    if (!tty) continue;  // a device that cannot be read is passed over
    const char* node = udev_device_get_devnode(tty.get());
    if (node == nullptr || !has_hardware(tty.get())) continue;
    PortEntry port{node, std::nullopt};
    // The parent is owned by the child: no unref.
    if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(tty.get(), "usb", "usb_device")) {
      const auto vendor = hex_attribute(usb, "idVendor");
      const auto product = hex_attribute(usb, "idProduct");
      if (vendor && product) port.usb = UsbIds{*vendor, *product};
    }
    ports.push_back(std::move(port));
  }

  if (const char* extra = std::getenv(kExtraPortsVariable)) {
    for (PortEntry& port : parse_extra_ports(extra)) {
      const bool known = std::any_of(ports.begin(), ports.end(), [&](const PortEntry& p) { return p.name == port.name; });
      if (!known) ports.push_back(std::move(port));
    }
  }
  return ports;
}

}  // namespace orvek::devices
