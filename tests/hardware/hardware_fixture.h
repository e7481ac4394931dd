// A model registered as the task sees it, the hardware service over simulated devices, and calls
// of the hardware commands whose replies can be waited for. Every wait is bounded.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "application_db/db_fixture.h"
#include "base/guarded.h"
#include "commands/hardware_commands.h"
#include "device_sim/simulated_device.h"
#include "hardware/shared_hardware_service.h"
#include "orvek/devices/detection.h"
#include "support/model_events_fixture.h"
#include "support/simulated_port.h"

namespace tabulon::hardware::testing {

using namespace std::chrono_literals;

inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// One command call: its reply arrives on another thread.
struct PendingReply {
  std::shared_ptr<std::promise<commands::Reply>> promise = std::make_shared<std::promise<commands::Reply>>();
  std::shared_future<commands::Reply> reply = promise->get_future().share();
  commands::Responder responder{[p = promise](commands::Reply r) { p->set_value(std::move(r)); }};

  // The reply's JSON prefixed by "ok " or "error ", or "<none>" when none came in time.
  std::string get(std::chrono::milliseconds limit = 10s) const {
    if (reply.wait_for(limit) != std::future_status::ready) return "<none>";
    return (reply.get().ok ? "ok " : "error ") + reply.get().json;
  }
  bool arrived() const { return reply.wait_for(0ms) == std::future_status::ready; }
};

struct HardwareHarness : tabulon::testing::ModelEventsFixture {
  HardwareHarness() {
    model.db_pool = application_db::testing::open_migrated(dir / "app.db");
    model_state = std::make_shared<base::Guarded<model::Model>>(std::move(model));
    app.state->manage<base::Guarded<model::Model>>(model_state);
  }
  ~HardwareHarness() { service.reset(); }

  // Starts the service; detection probes exactly the simulated devices' ports, and detection and
  // connects open them paired with their devices (support/simulated_port.h).
  void start(const std::vector<const device_sim::SimulatedDevice*>& devices, ServiceTimings timings = {10ms, 10ms}) {
    std::vector<orvek::devices::PortEntry> entries;
    for (const auto* device : devices) entries.push_back({device->path(), std::nullopt});
    const orvek::devices::LinkOpener open = tabulon::testing::simulated_port_opener(devices);
    PortDetection detect = [entries, open](const std::optional<DevicePort>& held)
        -> base::Expected<std::vector<DevicePort>, orvek::devices::SerialPortError> {
      return orvek::devices::scan_ports(entries, held, open);
    };
    service = std::make_shared<SharedHardwareService>(start_hardware_service(app, detect, {}, open), timings);
  }

  template <class Body, class... Args>
  std::shared_ptr<PendingReply> call(const char* name, Body body, Args... args) {
    auto pending = std::make_shared<PendingReply>();
    commands::CommandContext context{name, app, window};
    context.hardware = service;
    context.responder = &pending->responder;
    auto result = body(context, std::move(args)...);
    EXPECT_TRUE(result.has_value());
    EXPECT_TRUE(context.answer_taken);
    return pending;
  }
  std::string connect(const std::string& port) { return call("connect", commands::connect, port)->get(); }
  std::string disconnect() { return call("disconnect", commands::disconnect)->get(); }
  std::string autoconfigure() { return call("autoconfigure_hardware", commands::autoconfigure_hardware)->get(); }

  // The events "main" received from index `from` on.
  std::vector<std::string> events_from(std::size_t from) const {
    std::vector<std::string> all = events();
    if (from >= all.size()) return {};
    return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
  }
  // Waits until `count` events named `name` arrived in all.
  bool wait_for_event(const std::string& name, std::size_t count = 1) const {
    return wait_until([&] {
      std::size_t seen = 0;
      for (const std::string& e : events()) seen += e == name ? 1 : 0;
      return seen >= count;
    });
  }
  // The JSON of every event named `name`, in order.
  std::vector<std::string> payloads(const std::string& name) const {
    std::vector<std::string> found;
    for (const tabulon::testing::Delivery& d : host->received_by("main")) {
      if (d.event == name) found.push_back(d.json);
    }
    return found;
  }

  tabulon::testing::TempDir dir;
  commands::CallingWindow window{"main"};
  std::shared_ptr<base::Guarded<model::Model>> model_state;
  std::shared_ptr<SharedHardwareService> service;
};

inline std::unique_ptr<device_sim::SimulatedDevice> make_device(device_sim::Kind kind) {
  auto created = device_sim::SimulatedDevice::create({kind, 9600, "", std::nullopt});
  EXPECT_TRUE(created) << created.error();
  return created ? std::move(*created) : nullptr;
}

inline constexpr device_sim::Kind kAllKinds[] = {device_sim::Kind::VornixV3, device_sim::Kind::LunetV3,
                                                 device_sim::Kind::LunetV4};

}  // namespace tabulon::hardware::testing

namespace tabulon::hardware::testing {
inline orvek::messages::DeviceKind sim_kind_to_library(device_sim::Kind kind) {
  switch (kind) {
    case device_sim::Kind::VornixV3: return orvek::messages::DeviceKind::VornixV3;
    case device_sim::Kind::LunetV3: return orvek::messages::DeviceKind::LunetV3;
    case device_sim::Kind::LunetV4: return orvek::messages::DeviceKind::LunetV4;
  }
  return orvek::messages::DeviceKind::VornixV3;
}
}  // namespace tabulon::hardware::testing

// Failed comparisons show ports in their debug form.
namespace orvek::messages {
inline void PrintTo(const DevicePort& port, std::ostream* out) { *out << debug_text(port); }
}  // namespace orvek::messages
