#include "shell/startup/app_startup.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "base/guarded.h"
#include "hardware/shared_hardware_service.h"
#include "platform/log/log.h"

namespace tabulon::shell::startup {
namespace {

constexpr std::string_view kStartupTarget = "tabulon_lib";
constexpr std::chrono::milliseconds kPause{500};

// Detects the ports and starts the hardware task with the model locked, queues the reconnect of
// the saved port when it was detected, then hands the service to the commands. The task only
// needs the model once a device has opened, so it waits for this lock, never the other way round.
void start_hardware(const AppHandle& app, const MainWindowStart& start) {
  if (!start.detect_ports) return;
  std::optional<hardware::HardwareService> service;
  {
    const auto model = app.state->try_get<base::Guarded<model::Model>>();
    auto locked = model->lock();
    service.emplace(hardware::start_hardware_service(app, start.detect_ports));
    std::string found;
    for (const hardware::DevicePort& port : service->available_ports) found += " " + port.com_port;
    log::info(kStartupTarget, "Devices detected at start: " + std::to_string(service->available_ports.size()) + found);
    if (locked->default_device) {
      if (const hardware::DevicePort* saved = hardware::find_port(service->available_ports, *locked->default_device)) {
        // A channel that cannot take it means the task has gone; its own log says so.
        static_cast<void>(service->connect(*saved));
      }
    }
  }
  app.state->manage<hardware::SharedHardwareService>(
      std::make_shared<hardware::SharedHardwareService>(std::move(*service)));
}

}  // namespace

void finish_splash_screen(const AppHandle& app, const commands::CallingWindow& splash, application_db::DbPool db,
                          const MainWindowStart& start) {
  commands::pause_for(start.now, start.wait, kPause);
  run_app_startup(app, splash, std::move(db), start);
}

void run_app_startup(const AppHandle& app, const commands::CallingWindow& splash, application_db::DbPool db,
                     const MainWindowStart& start) {
  const log::Span span("run_app_startup", log::Level::Info, std::string(kStartupTarget));
  const auto entered = span.enter();

  // The splash page only shows progress: a status it cannot be told does not stop the start-up.
  (void)messages::emit_splash_screen_status(app, messages::SplashScreenStatus::InitModel);
  const commands::TakenAt status_taken = commands::sent_so_far(start.note_sent, start.now, splash.label);

  // The load and a 500 ms timer run together, the timer from the later of the load's start and
  // the page's having the status.
  const auto load_started = start.now();
  auto loaded = start.load_model(std::move(db));
  commands::wait_out_pause(start.now, start.wait, std::max(load_started, status_taken()), kPause);
  if (!loaded) {
    log::error(kStartupTarget, "Model failed to initialize! " + messages::display_text(loaded.error()));
    start.request_exit(kStartupFailedExitCode);
    return;
  }
  // The shell reads how many records wait to be saved without the model lock (the main thread
  // never takes it): the count stays the records' own as the model moves into its guard.
  app.state->manage<model::UnsavedMeasurements>(loaded->recorded_measurements.unsaved_measurements());
  app.state->manage<base::Guarded<model::Model>>(std::make_shared<base::Guarded<model::Model>>(std::move(*loaded)));

  (void)messages::emit_splash_screen_status(app, messages::SplashScreenStatus::Launching);
  start_hardware(app, start);
  // Never awaited, stopped or restarted: a server that cannot bind says so itself and start-up goes on.
  if (start.start_mjpeg_server) start.start_mjpeg_server();
  commands::pause_for(start.now, start.wait, kPause);

  const std::vector<config::WindowConfig> windows = start.window_configs();
  const config::WindowConfig* main_config = nullptr;
  for (const config::WindowConfig& w : windows) {
    if (w.label == "main") {
      main_config = &w;
      break;
    }
  }
  if (main_config == nullptr) {
    log::error(kStartupTarget, "Main window config could not be recalled");
    start.request_exit(kStartupFailedExitCode);
    return;
  }
  // Making the builder is copying the entry, which cannot fail here; building can.
  config::WindowConfig builder = *main_config;
  auto built = start.build_window(builder, config::main_window_title(start.version));
  if (!built) {
    log::error(kStartupTarget, "Main window could not be constructed: " + built.error());
    start.request_exit(kStartupFailedExitCode);
    return;
  }

  commands::pause_for(start.now, start.wait, kPause);
  // A request that cannot be delivered is dropped, not logged: the main window is up either way.
  (void)start.close_window(splash.label);
}

}  // namespace tabulon::shell::startup
