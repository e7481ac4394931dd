// One request to the hardware task. It carries no reply path: its outcome reaches the pages only
// through the events the task emits.
#pragma once

#include <variant>

#include "orvek/messages/device_port.h"

namespace tabulon::hardware {

struct HardwareCommand {
  // Close the open device and reset the readings.
  struct Disconnect {};
  // Close any open device, then open and configure this one.
  struct Connect {
    orvek::messages::DevicePort port;
  };
  // Queue the open device kind's default settings.
  struct Autoconfigure {};

  std::variant<Disconnect, Connect, Autoconfigure> value;
};

}  // namespace tabulon::hardware
