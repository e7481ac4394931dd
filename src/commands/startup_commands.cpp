#include "commands/startup_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "application_db/database_location.h"
#include "platform/log/log.h"

namespace tabulon::commands {
namespace {

using messages::ApplicationInitError;
using messages::StartupFailure;

base::Unexpected<ApplicationInitError> fail(const StartupFailure& failure) {
  return base::unexpected(messages::application_init_error_from(failure));
}

}  // namespace

base::Expected<FolderAttributes, std::error_code> read_folder_attributes(const std::filesystem::path& folder) {
  struct stat info{};
  if (::stat(folder.c_str(), &info) != 0) return base::unexpected(std::error_code(errno, std::generic_category()));
  const bool no_write_bits = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  return FolderAttributes{no_write_bits || ::access(folder.c_str(), W_OK) != 0};
}

HoldDataFolder hold_data_folder_with(std::shared_ptr<platform::DataFolderLock> lock) {
  return [lock = std::move(lock)]() -> base::Expected<void, std::string> {
    auto held = lock->hold();
    if (!held) return base::unexpected(platform::refusal_text(held.error()));
    return {};
  };
}

void wait_out_pause(const StartupClock& now, const StartupWait& wait, std::chrono::steady_clock::time_point started,
                    std::chrono::milliseconds pause) {
  for (auto left = started + pause - now(); left > std::chrono::steady_clock::duration::zero();
       left = started + pause - now()) {
    wait(std::chrono::ceil<std::chrono::milliseconds>(left));
  }
}

void pause_for(const StartupClock& now, const StartupWait& wait, std::chrono::milliseconds pause) {
  wait_out_pause(now, wait, now(), pause);
}

TakenAt sent_so_far(const NoteSent& note, const StartupClock& now, std::string_view label) {
  if (note) return note(label);
  return [at = now()] { return at; };
}

bool StartupOnce::begin() {
  int expected = Idle;
  return state_.compare_exchange_strong(expected, Running);
}
void StartupOnce::failed() {
  int expected = Running;
  state_.compare_exchange_strong(expected, Idle);
}
void StartupOnce::finished() { state_ = Finished; }

base::Expected<void, ApplicationInitError> run_splash_startup(const AppHandle& app, const CallingWindow& window,
                                                              const SplashStartup& startup) {
  if (window.label != "splashscreen") {
    return base::unexpected(ApplicationInitError{messages::StartupErrorKind::FrameworkRuntime,
                                                 "splashscreen_ready can only be called via the 'splashscreen' window"});
  }
  if (!startup.once->begin()) return {};

  auto result = [&]() -> base::Expected<application_db::DbPool, ApplicationInitError> {
    pause_for(startup.now, startup.wait, kStartupPause);

    auto attributes = startup.read_attributes(startup.base_data_dir);
    if (!attributes) {
      return fail(StartupFailure::io("Cannot get permissions on the base data directory",
                                     application_db::os_error_text(attributes.error())));
    }
    if (attributes->read_only) {
      return fail(StartupFailure::io("Cannot write into the base data directory", "Write Permissions Denied"));
    }
    // Never a database another program has open: the shell took the lock before the windows and
    // ended the process when another program held it, so this is the lock's failure of another
    // kind (or a folder made since), tried once more.
    if (startup.hold_data_folder) {
      if (auto held = startup.hold_data_folder(); !held) {
        return fail(StartupFailure::io("Cannot lock the base data directory", held.error()));
      }
    }
    const std::filesystem::path database = application_db::current_database_path(startup.base_data_dir);
    // A splash page that cannot be told is no reason to stop the start-up: it only shows progress.
    (void)messages::emit_splash_screen_status(app, messages::SplashScreenStatus::InitDatabase);
    const TakenAt status_taken = sent_so_far(startup.note_sent, startup.now, window.label);

    auto copied = application_db::copy_legacy_database_if_needed(startup.environment, database);
    if (!copied) return fail(copied.error());

    // The open and a 500 ms timer run together: the step lasts at least the pause, counted from
    // the later of the open's start and the page's having the status.
    const auto open_started = startup.now();
    auto opened = startup.open_database(database);
    wait_out_pause(startup.now, startup.wait, std::max(open_started, status_taken()), kStartupPause);
    if (!opened) {
      auto failure = fail(StartupFailure::db("Database should be constructable on startup",
                                             std::string(opened.error().display_text())));
      // The page shows one fixed sentence per kind; the log keeps what SQLite or the migrator said.
      log::error("tabulon_lib", failure.error.message, {{"cause", opened.error().debug_text()}});
      return failure;
    }
    return std::move(*opened);
  }();

  if (!result) {
    startup.once->failed();
    return base::unexpected(std::move(result).error());
  }
  startup.once->finished();
  if (startup.finish) startup.finish(window, std::move(*result));
  return {};
}

BodyResult<Unit, ApplicationInitError> splashscreen_ready(CommandContext& context) {
  const auto startup = context.app.state->try_get<SplashStartup>();
  if (!startup) {
    return base::unexpected(ApplicationInitError{messages::StartupErrorKind::FrameworkRuntime,
                                                 "the start-up sequence is not installed in this program"});
  }
  return run_splash_startup(context.app, context.window, *startup);
}

}  // namespace tabulon::commands
