/*
 * Runs the device's side of the program as a loop of turns, each carrying out one waiting request
 * or polling the device once. What a poll yields goes to the model, to the pages as events, or to
 * the limited fault log. The state is owned by the task's thread and needs no lock, while the
 * model and the held port are shared and do. Closing the device always goes through one helper,
 * which keeps the held port in step with it.
 */
#include "hardware/hardware_task.h"

#include <memory>
#include <string>
#include <thread>
#include <type_traits>

#include "application_db/settings_store.h"
#include "base/guarded.h"
#include "messages/hardware_messages.h"
#include "model/model.h"
#include "model/model_events.h"
#include "model/position_pipeline.h"
#include "orvek/devices/default_settings.h"
#include "orvek/devices/line_processing.h"
#include "orvek/devices/lunet_v3/association.h"
#include "platform/log/log.h"

namespace tabulon::hardware {
namespace {

namespace dev = orvek::devices;
using messages::HardwareAutoconfigureMessage;
using messages::HardwareError;
using model::ModelState;

constexpr std::string_view kLearnX = "Press the learn button on the X Axis transmitter";
constexpr std::string_view kLearnY = "Press the learn button on the Y Axis transmitter";

// Null when the handle has no managed state or no model is found in it. Callers then leave out the
// model's part, while the work on the device itself still goes ahead where there is some.
std::shared_ptr<ModelState> shared_model(const AppHandle& app) {
  return app.state ? app.state->try_get<ModelState>() : nullptr;
}

// Failed emits are dropped inside the task: there is nobody to tell.
void emit_error(const AppHandle& app, HardwareError error) {
  static_cast<void>(messages::emit_hardware_error(app, error));
}
void emit_autoconfigure(const AppHandle& app, HardwareAutoconfigureMessage message) {
  static_cast<void>(messages::emit_hardware_autoconfigure_message(app, message));
}
HardwareAutoconfigureMessage pending(std::string_view text) {
  return {HardwareAutoconfigureMessage::Pending{std::string(text)}};
}

// Tests for the one closed alternative, so a device kind added to the variant counts as open
// without a change here.
bool is_open(const dev::DeviceConnection& device) { return !std::holds_alternative<dev::Disconnected>(device); }

void apply_position(HardwareTaskState& state, const dev::Position& position) {
  const auto model = shared_model(state.app);
  if (!model) return;
  auto locked = model->lock();
  model::apply_axis_position(*locked, state.app, position.axis_index, position.metres);
}

// The reported axis picks the next step: index 0 shows the X prompt and index 1 the Y prompt, both
// without queueing anything. An index of 2 or more queues the association command with `true`, if
// the open device is a receiver v3, and reports success.
void handle_transmitter_report(HardwareTaskState& state, std::size_t axis_index) {
  if (axis_index == 0) return emit_autoconfigure(state.app, pending(kLearnX));
  if (axis_index == 1) return emit_autoconfigure(state.app, pending(kLearnY));
  if (auto* v3 = std::get_if<dev::LunetV3Connection>(&state.device)) dev::lunet_v3::queue_association_command(*v3, true);
  emit_autoconfigure(state.app, {HardwareAutoconfigureMessage::Success{}});
}

void handle_message(HardwareTaskState& state, const dev::DeviceMessage& message) {
  if (const dev::Position* position = dev::position_of(message)) return apply_position(state, *position);
  if (const dev::Unrecognized* line = dev::unrecognized_of(message)) {
    // The limit applies to the log alone. With 25 such lines inside one interval, 10 are logged
    // and 15 counted, but the pages still get 25 error events.
    state.fault_log.record(DeviceFault::Unrecognized, line->text);
    return emit_error(state.app, {HardwareError::UnrecognizedHardwareMessage{line->text}});
  }
  if (const auto* v3 = std::get_if<dev::lunet_v3::LunetV3Message>(&message)) {
    if (const auto* report = std::get_if<dev::lunet_v3::TransmitterTypeReport>(v3)) {
      handle_transmitter_report(state, report->axis_index);
    }
  }
  // Setting replies, echoes and status reports are already in the library's device state.
}

// True when the device was closed for it.
bool handle_failure(HardwareTaskState& state, const dev::MessageParseError& error) {
  // The order of the tests sorts the errors: a parse or UTF-8 error costs one line and leaves the
  // device open, and whatever is neither counts as a failed read. A new kind of error would
  // therefore close the device unless it gets a branch of its own above the last one.
  if (const auto* parse = error.parse_error()) {
    state.fault_log.record(DeviceFault::ParseError);  // the parser's text is not logged
    emit_error(state.app, {HardwareError::UnparsedHardwareMessage{std::string(parse->text)}});
    return false;
  }
  if (error.utf8_error() != nullptr) {
    state.fault_log.record(DeviceFault::NotUtf8, dev::display_text(error));
    emit_error(state.app, {HardwareError::DecodeFailedUtf8HardwareMessage{}});
    return false;
  }
  state.fault_log.record(DeviceFault::IoError, dev::display_text(error));
  emit_error(state.app, {HardwareError::IoError{}});
  // Besides closing the port, this resets the model's positions, so the pages do not keep showing
  // readings of a device that is gone.
  disconnect_device(state);
  return true;
}

void poll_device(HardwareTaskState& state) {
  for (const dev::LineResult& result : dev::process_device_line(state.device)) {
    if (result) {
      handle_message(state, *result);
    } else if (handle_failure(state, result.error())) {
      return;  // the rest of the poll belonged to the closed device
    }
  }
}

void carry_out(HardwareTaskState& state, const HardwareCommand& command) {
  std::visit(
      [&](const auto& request) {
        using Request = std::decay_t<decltype(request)>;
        if constexpr (std::is_same_v<Request, HardwareCommand::Disconnect>) {
          disconnect_device(state);
        } else if constexpr (std::is_same_v<Request, HardwareCommand::Connect>) {
          handle_device_connect(state, request.port);
        } else {
          // With no device open the request is dropped without an event. The check also protects
          // kind_of, which has no answer for a closed device.
          if (is_open(state.device)) run_autoconfigure(state);
        }
      },
      command.value);
}

// Needs an open device: whatever is neither a v3 nor a v4 receiver, a closed connection included,
// comes out as VornixV3.
orvek::messages::DeviceKind kind_of(const dev::DeviceConnection& device) {
  using orvek::messages::DeviceKind;
  if (std::holds_alternative<dev::LunetV3Connection>(device)) return DeviceKind::LunetV3;
  if (std::holds_alternative<dev::LunetV4Connection>(device)) return DeviceKind::LunetV4;
  return DeviceKind::VornixV3;
}

// The branch is chosen at compile time for each alternative, since only those derived from
// OpenDevice have a queue; the others give null. The pointer leads into the variant and dies as
// soon as another connection is assigned to it.
std::deque<std::string>* queue_of(dev::DeviceConnection& device) {
  return std::visit(
      [](auto& open) -> std::deque<std::string>* {
        if constexpr (std::is_base_of_v<dev::OpenDevice, std::decay_t<decltype(open)>>) {
          return &open.command_queue;
        } else {
          return nullptr;
        }
      },
      device);
}

// Closes the port and lets detection probe it again.
void close_device(HardwareTaskState& state) {
  // The connection goes before the hold is released. In the other order, a detection on the
  // service's thread could find the port unheld while it is still open, and probe it.
  state.device = dev::Disconnected{};
  state.held_port->release();
}

}  // namespace

void disconnect_device(HardwareTaskState& state) {
  // Done before the model is looked up, so the port is closed even when there is no model to
  // reset.
  close_device(state);
  const auto model = shared_model(state.app);
  if (!model) return;
  auto locked = model->lock();
  model::reset_positions_on_disconnect(*locked, state.app);
}

void handle_device_connect(HardwareTaskState& state, const orvek::messages::DevicePort& port) {
  const log::Span span("handle_device_connect", log::Level::Info, std::string(kHardwareTarget),
                       {{"device_port", orvek::messages::debug_text(port)}});
  const auto entered = span.enter();
  // A connect replaces the open device even when it names the same port. The pause blocks this
  // thread, so no request is taken during it.
  if (is_open(state.device)) {
    disconnect_device(state);
    std::this_thread::sleep_for(state.timings.reconnect_pause);
  }
  state.held_port->hold(port);
  auto opened = dev::query_device_configuration(port, state.open_link);
  if (!opened) {
    // The hold was set before the attempt, so a failed one must undo it; otherwise detection would
    // go on listing this port as given instead of probing it.
    state.held_port->release();
    log::info(kHardwareTarget, "device connection failed",
              {{"success", "false"}, {"error_message", dev::debug_text(opened.error())}});
    emit_error(state.app, {HardwareError::LunetConnectionFailed{}});
    return;
  }
  log::info(kHardwareTarget, "device connected", {{"success", "true"}});
  state.device = std::move(*opened);
  const auto model = shared_model(state.app);
  if (!model) return;
  // The database write waits for a connection and the disk: not under the model lock, which every
  // command and every position needs. Only this task saves the port, so the writes stay in order.
  const application_db::DbPool db = model->lock()->db_pool;
  // The device works without the stored port; only the next start would miss it, and the model
  // keeps the saved port the database still has.
  auto saved = application_db::save_default_device_port(db, port.com_port);
  if (!saved) log::warn(kHardwareTarget, "The default device port could not be saved: " + saved.error().debug_text());
  // A second, separate lock: the one used to copy the pool ended with that statement. This one is
  // held through the emit, so the event is built from the values just set.
  auto locked = model->lock();
  // The two fields may differ after a failed write. If COM3 was saved and COM5 has just been
  // opened, the default stays COM3 while the connected device becomes COM5.
  if (saved) locked->default_device = port.com_port;
  locked->connected_device = port;
  static_cast<void>(model::emit_connected_device_changed(*locked, state.app));
}

void run_autoconfigure(HardwareTaskState& state) {
  const auto model = shared_model(state.app);
  if (!model) return;
  auto locked = model->lock();
  model::reset_readings(*locked, state.app);
  const orvek::messages::DeviceKind kind = kind_of(state.device);
  // The settings are appended behind whatever the queue already holds, in the order the library
  // lists them. Nothing is written to the port here.
  if (std::deque<std::string>* queue = queue_of(state.device)) {
    for (std::string& setting : dev::default_setting_strings(kind)) queue->push_back(std::move(setting));
  }
  if (auto* v3 = std::get_if<dev::LunetV3Connection>(&state.device)) {
    dev::lunet_v3::queue_association_command(*v3, false);
    emit_autoconfigure(state.app, pending(kLearnX));
  }
  emit_autoconfigure(state.app, {HardwareAutoconfigureMessage::Success{}});
}

// A turn does one thing: with three requests waiting, three turns pass before the device is polled
// again. A result that is neither a command nor Closed means the channel is open but empty, and
// only then is the device polled.
bool run_hardware_turn(HardwareTaskState& state) {
  state.fault_log.tell_ended();  // a flood that has stopped is told too
  CommandReceiver::Taken taken = state.receiver.try_receive();
  if (auto* command = std::get_if<HardwareCommand>(&taken)) {
    carry_out(state, *command);
    return true;
  }
  if (std::holds_alternative<CommandReceiver::Closed>(taken)) return false;
  poll_device(state);
  return true;
}

// An exception ends the loop for good but not the cleanup below it. It must be caught here,
// because one that leaves a thread's function terminates the whole program.
void hardware_message_task(HardwareTaskState state) {
  try {
    while (run_hardware_turn(state)) {
    }
  } catch (const std::exception& e) {
    log::error(kHardwareTarget, std::string("The hardware task failed: ") + e.what());
  }
  // Letting the state die would close the port but not release the hold, because the service
  // shares the HeldPort and outlives this function.
  close_device(state);  // the model is left as it is
  state.fault_log.tell_all();
  log::info(kHardwareTarget, "hardware_thread_disconnected");
}

}  // namespace tabulon::hardware
