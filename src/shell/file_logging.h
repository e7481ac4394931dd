// File logging for the application: records at or above the filter's level become lines of the
// daily file "app.log.<UTC date>" in <cache base>/<identifier>, written by a background thread.
// The filter comes from TABULON_LOG (default "info"; see platform/log/filter.h for the syntax);
// NO_COLOR set to a non-empty value turns colour codes off. Nothing goes to a console.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "messages/app_handle.h"
#include "platform/folders.h"
#include "platform/log/background_writer.h"
#include "platform/log/line_subscriber.h"

namespace tabulon::shell {

inline constexpr std::string_view kLogFilterVariable = "TABULON_LOG";
inline constexpr std::string_view kLogFilePrefix = "app.log";
inline constexpr std::string_view kLogTarget = "tabulon_lib";

struct FileLog {
  std::filesystem::path folder;
  std::shared_ptr<log::LineSubscriber> subscriber;
  std::shared_ptr<log::LogWriterGuard> guard;
};

// Resolves and creates the log folder, opens today's file behind the background writer and builds
// the subscriber from the environment. The error texts begin "Failed to get cache directory" or
// "Failed to create cache directory", or say which later step failed.
base::Expected<FileLog, std::string> open_file_log(std::string_view identifier, const platform::Environment& env);

// The set-up step's first call: opens the file log, installs its subscriber for the process,
// keeps the writer guard in the managed state and writes the first record naming the folder.
// Every failure is fatal.
void init_file_logging(const AppHandle& app, std::string_view identifier, const platform::Environment& env);

}  // namespace tabulon::shell
