// Queueing the receiver v3's transmitter association (learning) command.
#pragma once

#include "orvek/devices/connection.h"

namespace orvek::devices::lunet_v3 {

// Appends "A 0\r" (end learning) for a set flag, "A 1\r" (start learning) for a clear one, behind
// what is already queued. Nothing is sent now: the line processing's pacing sends it.
void queue_association_command(LunetV3Connection& connection, bool end_learning);

}  // namespace orvek::devices::lunet_v3
