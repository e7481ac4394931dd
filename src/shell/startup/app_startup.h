// The second half of the start-up, after the splash start-up has opened the database: load the
// model, make it available to the commands, start the device and camera services, open the main
// window and close the splash window. Nothing of this goes back to the splash page: a failure is
// logged (inside the span run_app_startup) and ends the application with exit code 10.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "application_db/connection_pool.h"
#include "base/expected.h"
#include "commands/invoke_call.h"
#include "commands/startup_commands.h"
#include "config/application_config.h"
#include "hardware/hardware_service.h"
#include "messages/app_handle.h"
#include "messages/startup_messages.h"
#include "model/model.h"

namespace tabulon::shell::startup {

inline constexpr int kStartupFailedExitCode = 10;

// What the main-window start works with; `main_window_start` builds the real one from the desktop.
struct MainWindowStart {
  commands::StartupClock now = [] { return std::chrono::steady_clock::now(); };
  commands::StartupWait wait;
  commands::NoteSent note_sent;  // the shell's; unset, a status counts as shown when it is sent
  std::function<base::Expected<model::Model, messages::StartupFailure>(application_db::DbPool)> load_model;
  // The configured windows, searched for the first entry labelled "main".
  std::function<std::vector<config::WindowConfig>()> window_configs;
  std::function<base::Expected<void, std::string>(const config::WindowConfig&, std::string title)> build_window;
  std::function<base::Expected<void, std::string>(std::string_view label)> close_window;
  std::function<void(int code)> request_exit;
  // Spawns the camera stream server once and returns at once; the server reports on its own.
  std::function<void()> start_mjpeg_server;
  // The serial-port detection the hardware service starts with; unset, no service is started.
  hardware::PortDetection detect_ports;
  config::SemanticVersion version;
};

// The last step of splashscreen_ready: a 500 ms pause, then run_app_startup.
void finish_splash_screen(const AppHandle& app, const commands::CallingWindow& splash, application_db::DbPool db,
                          const MainWindowStart& start);

void run_app_startup(const AppHandle& app, const commands::CallingWindow& splash, application_db::DbPool db,
                     const MainWindowStart& start);

}  // namespace tabulon::shell::startup
