// splashscreen_ready: the splash page's start-up sequence. It checks the machine-wide data folder
// and that this process holds its lock (one program per database), reports "initDatabase", brings
// an older per-user database over when the machine-wide one is absent, opens and migrates the
// database, and hands it to the main-window start. Fixed waits of 500 ms pace it. It runs at most once per process: a call while it runs, or after it has handed
// the database over, does nothing and succeeds; after a failure a later call starts again.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>

#include "application_db/application_db_error.h"
#include "application_db/connection_pool.h"
#include "base/expected.h"
#include "commands/command_context.h"
#include "commands/command_entry.h"
#include "messages/app_handle.h"
#include "messages/startup_messages.h"
#include "platform/data_folder_lock.h"
#include "platform/folders.h"

namespace tabulon::commands {

inline constexpr std::chrono::milliseconds kStartupPause{500};

// The start-up's clock and its pauses, as inputs so that tests can stand in for both.
using StartupClock = std::function<std::chrono::steady_clock::time_point()>;
using StartupWait = std::function<void(std::chrono::milliseconds)>;

// Waits until `pause` has passed since `started` by the clock `now`, in whole milliseconds, and
// waits again for what is left whenever a wait ends early (a timer's rounding); nothing when the
// work beside it took the whole pause or longer. Each prescribed pause of the start-up is measured
// this way from the moment it begins, so the status shown before it stays at least that long.
void wait_out_pause(const StartupClock& now, const StartupWait& wait, std::chrono::steady_clock::time_point started,
                    std::chrono::milliseconds pause);
// A pause that begins now.
void pause_for(const StartupClock& now, const StartupWait& wait, std::chrono::milliseconds pause);

// When a page had taken a status sent to it: the shell hands a page its messages a batch at a
// time, so a status may reach the page some frames after it was sent, and the pause that follows
// a status counts from that moment, or the page would see it shortened. A TakenAt waits for the
// moment (within a bound of the shell's) and gives it.
using TakenAt = std::function<std::chrono::steady_clock::time_point()>;
// Notes what has been sent so far to the page of the window `label`.
using NoteSent = std::function<TakenAt(std::string_view label)>;
// `note` for the window `label`; without one, the moment of the call by `now`.
TakenAt sent_so_far(const NoteSent& note, const StartupClock& now, std::string_view label);

struct FolderAttributes {
  bool read_only = false;
};
using ReadFolderAttributes =
    std::function<base::Expected<FolderAttributes, std::error_code>(const std::filesystem::path&)>;

// The file system's answer: read-only when the folder has no write permission bit at all (the
// folder's own read-only marking, which even root respects here) or this process may not write it.
base::Expected<FolderAttributes, std::error_code> read_folder_attributes(const std::filesystem::path& folder);

// Holds the data folder's lock for the rest of the process, or says why it cannot: the system's
// error, or the other program that holds it (platform::refusal_text).
using HoldDataFolder = std::function<base::Expected<void, std::string>()>;
HoldDataFolder hold_data_folder_with(std::shared_ptr<platform::DataFolderLock> lock);

using OpenDatabase = std::function<base::Expected<application_db::DbPool, application_db::ApplicationDbError>(
    const std::filesystem::path&)>;
// The main-window start, which the desktop shell provides: it owns the database from here on.
using FinishSplashScreen = std::function<void(const CallingWindow& splash, application_db::DbPool db)>;

class StartupOnce {
 public:
  bool begin();     // false while a start-up runs or after one has finished
  void failed();    // a later call may start again
  void finished();  // never again in this process

 private:
  enum State { Idle, Running, Finished };
  std::atomic<int> state_{Idle};
};

// What the sequence works with; the shell registers one in the managed state, tests build their own.
struct SplashStartup {
  std::filesystem::path base_data_dir;
  platform::Environment environment;  // names the per-user folder of the older database
  ReadFolderAttributes read_attributes = read_folder_attributes;
  HoldDataFolder hold_data_folder;  // the shell's, which took it before the windows; unset, none is taken
  StartupClock now = [] { return std::chrono::steady_clock::now(); };
  StartupWait wait = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  OpenDatabase open_database;
  NoteSent note_sent;  // the shell's; unset, a status counts as shown when it is sent
  FinishSplashScreen finish;
  std::shared_ptr<StartupOnce> once = std::make_shared<StartupOnce>();
};

// The sequence, as the command runs it for the calling window.
base::Expected<void, messages::ApplicationInitError> run_splash_startup(const AppHandle& app,
                                                                        const CallingWindow& window,
                                                                        const SplashStartup& startup);

// The command body.
BodyResult<Unit, messages::ApplicationInitError> splashscreen_ready(CommandContext& context);

}  // namespace tabulon::commands
