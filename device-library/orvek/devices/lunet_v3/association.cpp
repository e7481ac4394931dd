/*
 * Turns the flag into a ready command, inverted: true queues 0, false queues 1.
 */
#include "orvek/devices/lunet_v3/association.h"

namespace orvek::devices::lunet_v3 {

void queue_association_command(LunetV3Connection& connection, bool end_learning) {
  connection.command_queue.emplace_back(end_learning ? "A 0\r" : "A 1\r");
}

}  // namespace orvek::devices::lunet_v3
