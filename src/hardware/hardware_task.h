// The hardware task: the one thread that owns the serial device. Each turn it either carries out
// one waiting request from the command channel (a request always goes first) or polls the device
// once and handles every line the poll completed: positions go through the position pipeline under
// the model lock, faulty lines become "hardware-error", the receiver v3's transmitter reports drive
// the learn prompts, and a read failure closes the device. It ends when the channel closes.
//
// Unlike a command, the task never writes the database with the model locked: it takes the lock
// for a moment per line, and a write that waits on the disk there would stall every position and
// command. Its one write, a connected device's port, keeps the commands' order all the same: the
// row first, with the model unlocked, then the model under a short lock, then the event. A failed
// write is logged and the model keeps the saved port the database has; the device is open and
// works all the same, only the next start would not reconnect it.
#pragma once

#include <chrono>
#include <memory>

#include "hardware/command_channel.h"
#include "hardware/device_fault_log.h"
#include "hardware/held_port.h"
#include "messages/app_handle.h"
#include "orvek/devices/connection.h"

namespace tabulon::hardware {

struct TaskTimings {
  // Between closing an open device and opening the next one on a connect.
  std::chrono::milliseconds reconnect_pause{100};
};

// The device faults' log records: of each kind at most 10 in 10 s, the rest counted. A device that
// floods the program adds at most 60 records and 6 counts a minute of each kind to the log (some
// 13 kB, whatever the lines' length: a record quotes a line's first bytes and its length), while
// one that misbehaves now and then has every fault written, and the first records of each interval
// show what the device sends.
inline constexpr log::RepeatLimit::Settings kDeviceFaultLogLimit{10, std::chrono::seconds(10)};

struct HardwareTaskState {
  AppHandle app;
  CommandReceiver receiver;
  orvek::devices::DeviceConnection device;  // starts empty
  TaskTimings timings;
  // Names the device's port from before it is opened until it is closed.
  std::shared_ptr<HeldPort> held_port = std::make_shared<HeldPort>();
  // How a connect opens its port (tests pair it with a simulated device).
  orvek::devices::LinkOpener open_link = orvek::devices::open_serial_link;
  // The faults' records; tests give it a clock of their own.
  DeviceFaultLog fault_log{kDeviceFaultLogLimit};
};

// One turn; false once the channel is closed (the task then ends).
bool run_hardware_turn(HardwareTaskState& state);

// Turns until the channel closes, then tells the faults' counts still held and logs
// "hardware_thread_disconnected". An open device is closed with the state; the model is not
// touched at the end.
void hardware_message_task(HardwareTaskState state);

// The device handlers of a turn.
void disconnect_device(HardwareTaskState& state);
void handle_device_connect(HardwareTaskState& state, const orvek::messages::DevicePort& port);
void run_autoconfigure(HardwareTaskState& state);

}  // namespace tabulon::hardware
