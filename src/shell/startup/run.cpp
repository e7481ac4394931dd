#include "shell/startup/run.h"

#include <gtk/gtk.h>
#include <pthread.h>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "camera/worker_manager.h"
#include "commands/command_description.h"
#include "mjpeg_server/mjpeg_server.h"
#include "platform/camera/system_cameras.h"
#include "commands/dispatcher.h"
#include "commands/login_gate.h"
#include "commands/startup_commands.h"
#include "messages/event_list.h"
#include "messages/events.h"
#include "model/model.h"
#include "orvek/devices/detection.h"
#include "commands/task_registry.h"
#include "application_db/open_application_db.h"
#include "platform/data_folder_lock.h"
#include "platform/folders.h"
#include "shell/desktop/gtk_file_dialogs.h"
#include "shell/fatal.h"
#include "shell/file_logging.h"
#include "shell/process_exit.h"
#include "shell/startup/app_startup.h"
#include "shell/startup/early_port_detection.h"
#include "shell/test_probe.h"

namespace tabulon::shell {
namespace {

// Command tasks run here; the splash start-up blocks one worker for its pauses.
constexpr std::size_t kCommandWorkers = 4;
// The commands that wait on the operator in a file dialog run here, apart from the others: more
// dialogs than this at once wait for one to close, and nothing else waits for them.
constexpr std::size_t kDialogWorkers = 2;

// How long a start-up status may take to reach the splash page before the pause after it counts
// without it. A page takes what it is handed at its next frame, or within 100 ms when it draws
// none; one that has not after this long is hung, and the start-up goes on without it.
constexpr std::chrono::milliseconds kStatusTakenBound{5000};

// When the page of a window had taken what was sent to it so far (see Desktop::note_sent).
commands::NoteSent note_sent_on(const std::shared_ptr<desktop::Desktop>& desktop) {
  return [weak = std::weak_ptr<desktop::Desktop>(desktop)](std::string_view label) -> commands::TakenAt {
    if (auto d = weak.lock()) return d->note_sent(label, kStatusTakenBound);
    return [at = std::chrono::steady_clock::now()] { return at; };
  };
}

// The cameras of this machine (and the synthetic ones the environment asks for). A setting that
// cannot be read is reported and leaves only the real cameras.
std::shared_ptr<platform::camera::CameraLibrary> camera_library(const platform::Environment& env) {
  auto cameras = platform::camera::system_cameras(env);
  if (cameras) return *cameras;
  camera::stderr_diagnostics()(cameras.error());
  return platform::camera::system_cameras([](std::string_view) { return std::optional<std::string>(); }).value();
}

startup::MainWindowStart main_window_start(const std::shared_ptr<desktop::Desktop>& desktop,
                                           const std::shared_ptr<startup::EarlyPortDetection>& detection) {
  std::weak_ptr<desktop::Desktop> weak = desktop;
  startup::MainWindowStart start;
  start.wait = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  start.note_sent = note_sent_on(desktop);
  start.detect_ports = detection->first_from_early();
  start.load_model = [](application_db::DbPool db) { return model::load_all_from_db(std::move(db)); };
  start.window_configs = [weak] {
    auto d = weak.lock();
    return d ? d->context().config.windows : std::vector<config::WindowConfig>{};
  };
  start.build_window = [weak](const config::WindowConfig& config, std::string title) -> base::Expected<void, std::string> {
    auto d = weak.lock();
    if (!d) return base::unexpected(std::string("the desktop shell has ended"));
    return d->build_window(config, std::move(title));
  };
  start.close_window = [weak](std::string_view label) -> base::Expected<void, std::string> {
    auto d = weak.lock();
    if (!d) return base::unexpected(std::string("the desktop shell has ended"));
    return d->close_window(label);
  };
  start.request_exit = [weak](int code) {
    if (auto d = weak.lock()) d->request_exit(code);
  };
  start.version = desktop->context().package.version;
  return start;
}

// Before any window, port or file of the start-up: the lock on the data folder. Held by another
// program, this start says which and ends; a lock that fails otherwise (a missing or read-only
// folder) is left to the splash page's data folder checks, which report it.
std::optional<int> refuse_if_data_folder_in_use(platform::DataFolderLock& lock) {
  const auto held = lock.hold();
  if (held || held.error().kind != platform::DataFolderLockRefusal::Kind::HeldByOther) return std::nullopt;
  const auto& holder = held.error().holder;
  const std::string which = holder ? " (process " + std::to_string(*holder) + ")" : "";
  std::fprintf(stderr, "The data folder %s is in use by another copy of the program%s; this start ends.\n",
               lock.folder().c_str(), which.c_str());
  return kDataFolderInUseExitCode;
}

}  // namespace

void setup_app(desktop::Desktop& desktop) {
  init_file_logging(desktop.app(), desktop.context().config.identifier, platform::process_environment());
}

void on_second_instance(desktop::Desktop& desktop, std::vector<std::string>, std::string) {
  const auto labels = desktop.window_labels();
  const auto has = [&](std::string_view label) { return std::find(labels.begin(), labels.end(), label) != labels.end(); };
  // The window was listed a moment ago; one that closed since has nothing left to focus.
  if (has("main")) {
    (void)desktop.focus_window("main");
  } else if (has("splashscreen")) {
    (void)desktop.focus_window("splashscreen");
  }
}

base::Expected<int, UnhandledFrameworkError> run() {
  // The typed layer: the 19 events (each payload type names its event, so one without does not
  // build) and the command descriptions, which match the pages' bindings; a payload that does not
  // describe itself as a named type stops here. Nothing reads them at run time.
  const messages::EventList& events = messages::event_list();
  wire::types::TypeCollection types;
  for (const messages::EventBinding& binding : events.bindings()) binding.payload_type_id(types);
  commands::collect_command_types(types);

  AppContext context = load_context_on_large_stack();
  if (!gtk_init_check(nullptr, nullptr)) return base::unexpected(UnhandledFrameworkError{"GtkInit(\"cannot open display\")"});

  AppHandle app;
  app.state->manage<commands::Tasks>(std::make_shared<commands::Tasks>());
  auto desktop = desktop::Desktop::create(std::move(context), app, desktop::desktop_settings_from_environment());

  app.state->manage<platform::DesktopControl>(desktop);
  app.state->manage<platform::FileDialogs>(std::make_shared<desktop::GtkFileDialogs>(
      [weak = std::weak_ptr<desktop::Desktop>(desktop)](std::string_view label) -> GtkWindow* {
        const auto shell = weak.lock();
        return shell ? shell->gtk_window_of(label) : nullptr;
      }));
  auto splash = std::make_shared<commands::SplashStartup>();
  const platform::Environment env = platform::process_environment();
  splash->base_data_dir = platform::machine_data_dir(env);
  splash->environment = env;
  splash->open_database = [](const std::filesystem::path& file) {
    return application_db::open_application_db(file, application_db::database_log_sink());
  };
  splash->note_sent = note_sent_on(desktop);
  // Kept for the life of the process: the lock goes with it, however it ends.
  auto data_folder_lock = std::make_shared<platform::DataFolderLock>(splash->base_data_dir);
  splash->hold_data_folder = commands::hold_data_folder_with(data_folder_lock);
  // Begun once this process is known to be the first instance: a second one, which hands over and
  // ends, never probes a port.
  auto detection = std::make_shared<startup::EarlyPortDetection>(orvek::devices::detect_device_ports);
  startup::MainWindowStart start = main_window_start(desktop, detection);
  const auto cameras = camera_library(env);
  app.state->manage<platform::camera::CameraLibrary>(cameras);
  // The stream server has a thread of its own, so a stream never waits behind a blocked command.
  // Kept for the life of the process, as the command workers are.
  auto* camera_server_thread = new boost::asio::thread_pool(1);
  boost::asio::post(*camera_server_thread, [] { pthread_setname_np(pthread_self(), "camera-server"); });
  start.start_mjpeg_server = [executor = camera_server_thread->get_executor(), cameras] {
    mjpeg_server::run_mjpeg_server(executor, camera::WorkerManager::create(cameras));
  };
  splash->finish = [app, start](const commands::CallingWindow& window, application_db::DbPool db) {
    startup::finish_splash_screen(app, window, std::move(db), start);
  };
  app.state->manage<commands::SplashStartup>(splash);

  // Kept for the life of the process: workers may be blocked when it ends, and nothing waits for them.
  auto* workers = new boost::asio::thread_pool(kCommandWorkers);
  auto* dialog_workers = new boost::asio::thread_pool(kDialogWorkers);
  app.state->manage<commands::LoginGate>(commands::login_gate_on(workers->get_executor()));
  auto dispatcher =
      std::make_shared<commands::Dispatcher>(workers->get_executor(), dialog_workers->get_executor(), app);
  desktop->set_dispatch([dispatcher](commands::InvokeCall call) { return dispatcher->dispatch(std::move(call)); });

  // The detection begins before the splash window is made: a silent port costs over 2 s of probes,
  // which must be over by the time the start-up's device step wants their result. A start refused
  // for the data folder probes none.
  return desktop->run(setup_app, on_second_instance, [detection, data_folder_lock]() -> std::optional<int> {
    if (auto refused = refuse_if_data_folder_in_use(*data_folder_lock)) return refused;
    detection->begin();
    return std::nullopt;
  });
}

int main_entry() {
  hand_fatal_path_down();
  probe::configure_from_environment();
  auto result = run();
  if (!result) {
    std::fprintf(stderr, "Error: %s\n", result.error().debug().c_str());
    end_process(1);
  }
  end_process(*result);
}

}  // namespace tabulon::shell
