/*
 * Builds the file log in one function and puts it into service in another. Opening resolves the
 * folder, starts the writer and returns failures as text, touching no process-wide state.
 * Initialising turns such a failure into a fatal exit, then installs the subscriber before the
 * first record is logged, so that record reaches the file.
 */
#include "shell/file_logging.h"

#include <system_error>

#include "platform/log/filter.h"
#include "platform/log/line_format.h"
#include "shell/fatal.h"
#include "shell/process_exit.h"

namespace tabulon::shell {

base::Expected<FileLog, std::string> open_file_log(std::string_view identifier, const platform::Environment& env) {
  auto base = platform::cache_base_dir(env);
  if (!base) return base::unexpected("Failed to get cache directory: " + base.error());
  const std::filesystem::path folder = *base / std::string(identifier);

  std::error_code ec;
  (void)std::filesystem::status(folder, ec);
  // A missing folder sets ec too, so a first run comes through here; create_directories also makes
  // missing parents.
  if (ec) {
    std::error_code create_error;
    std::filesystem::create_directories(folder, create_error);
    if (create_error) {
      return base::unexpected("Failed to create cache directory: " + create_error.message() + " (os error " +
                              std::to_string(create_error.value()) + ")");
    }
  }

  // The writer starts only if the file opened; an error from either step reaches the single check
  // below.
  auto writer = log::DailyFile::open(folder, std::string(kLogFilePrefix)).and_then([](log::DailyFile file) {
    return log::BackgroundWriter::start(std::move(file));
  });
  if (!writer) return base::unexpected(std::move(writer).error());

  // Both settings stay in named optionals because the c_str() pointers below point into them; null
  // stands for an unset variable.
  const std::optional<std::string> filter_setting = env(kLogFilterVariable);
  const std::optional<std::string> no_color = env("NO_COLOR");
  log::Filter filter = log::filter_from_setting(filter_setting ? filter_setting->c_str() : nullptr);
  const bool colour = log::colour_from_setting(no_color ? no_color->c_str() : nullptr);

  FileLog result;
  result.folder = folder;
  result.subscriber = std::make_shared<log::LineSubscriber>(std::move(filter), colour, *writer);
  result.guard = std::make_shared<log::LogWriterGuard>(*writer);
  return result;
}

void init_file_logging(const AppHandle& app, std::string_view identifier, const platform::Environment& env) {
  auto opened = open_file_log(identifier, env);
  if (!opened) fatal(opened.error());
  std::string error;
  if (!log::install_subscriber(opened->subscriber, &error)) fatal("Failed to install file logging: " + error);
  app.state->manage<log::LogWriterGuard>(opened->guard);
  // From here on end_process can drain this writer; the failures above end with only their line on
  // standard error.
  set_log_writer_to_drain(opened->guard);
  log::info(kLogTarget, "File logging initialized to: " + log::quoted(opened->folder.string()));
}

}  // namespace tabulon::shell
