/*
 * Runs the operation a page names and answers with JSON text or a rejection message. Names are
 * compared exactly, one after another, and an unmatched one falls through to the final rejection.
 * Operations that take arguments check them before acting; those with nothing to report answer the
 * JSON text `null`.
 */
#include "shell/desktop/shell_operations.h"

#include <cmath>

#include "platform/log/log.h"
#include "wire/json_writer.h"

namespace tabulon::shell::desktop {
namespace {

base::Expected<int, std::string> read_size(const wire::Json& payload, const char* key) {
  const auto it = payload.is_object() ? payload.find(key) : payload.end();
  if (it == payload.end() || !it->is_number()) return base::unexpected("missing or invalid `" + std::string(key) + "`");
  const double value = it->get<double>();
  // The finite check is needed because NaN would pass both comparisons. Limits apply before
  // rounding, so 0.6 is refused although it would round to 1, while 800.5 becomes 801.
  if (!std::isfinite(value) || value < 1 || value > 16384) {
    return base::unexpected("`" + std::string(key) + "` is out of range");
  }
  return static_cast<int>(std::lround(value));
}

}  // namespace

base::Expected<std::string, std::string> run_shell_operation(WebWindow& window, const AppContext& context,
                                                             std::string_view operation, const wire::Json& payload) {
  if (operation == "plugin:window|set_size") {
    // Both sides are read before the window is touched, so a bad height leaves the width unchanged
    // too.
    auto width = read_size(payload, "width");
    if (!width) return base::unexpected(std::move(width).error());
    auto height = read_size(payload, "height");
    if (!height) return base::unexpected(std::move(height).error());
    // Each side at most the work area of the window's monitor.
    window.set_inner_size(*width, *height);
    return std::string("null");
  }
  if (operation == "plugin:window|center") {
    // Does nothing when the window is gone or no work area is known; the page still gets `null`.
    window.center();
    return std::string("null");
  }
  if (operation == "plugin:window|scale_factor") {
    wire::JsonWriter w;
    w.f64(window.scale_factor());
    return std::move(w).text();
  }
  if (operation == "plugin:window|title") return wire::json_string(gtk_window_get_title(window.gtk_window()));
  if (operation == "plugin:app|version") return wire::json_string(context.package.version.display());
  if (operation == "plugin:app|name") return wire::json_string(context.package.name);
  if (operation == "plugin:app|identifier") return wire::json_string(context.config.identifier);
  if (operation == "plugin:shell|open") {
    const auto it = payload.is_object() ? payload.find("path") : payload.end();
    if (it == payload.end() || !it->is_string()) return base::unexpected(std::string("missing or invalid `path`"));
    const std::string target = it->get<std::string>();
    if (!is_external_link(target)) return base::unexpected("only web, mail and telephone links can be opened");
    g_autoptr(GError) error = nullptr;
    // A failed launch rejects with GLib's message, or with the fixed text if no error was set.
    if (!g_app_info_launch_default_for_uri(target.c_str(), nullptr, &error)) {
      return base::unexpected(std::string(error != nullptr ? error->message : "the link could not be opened"));
    }
    return std::string("null");
  }
  return base::unexpected("Command " + std::string(operation) + " is not offered by this shell");
}

}  // namespace tabulon::shell::desktop
