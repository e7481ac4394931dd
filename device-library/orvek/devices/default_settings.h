// The setting strings that bring each device kind to the program's defaults, in the order they are
// sent, each with its kind's line terminator.
#pragma once

#include <string>
#include <vector>

#include "orvek/messages/device_port.h"

namespace orvek::devices {

// Receiver v3: 30 strings ending in carriage returns; learning is switched on after them by the
// association command. Receiver v4 (78) and multiplexer v3 (23): line feeds.
std::vector<std::string> default_setting_strings(orvek::messages::DeviceKind kind);

}  // namespace orvek::devices
