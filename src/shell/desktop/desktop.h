// The desktop shell: the GTK application with its single-instance handling, the table of windows
// by label, the pages as the bridge reaches them (what a page posts goes through a
// bridge::PageRouter; replies, channel messages and events come back posted to the main thread)
// and the exit with a chosen code. Methods are safe to call from any thread unless they say
// otherwise; the work itself happens on the main thread.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/dispatcher.h"
#include "commands/invoke_call.h"
#include "messages/app_handle.h"
#include "platform/desktop_control.h"
#include "shell/app_context.h"
#include "shell/close_guard.h"
#include "shell/bridge/listener_registry.h"
#include "shell/bridge/page_event_host.h"
#include "shell/bridge/page_router.h"
#include "shell/desktop/gobject_ptr.h"
#include "shell/desktop/web_window.h"

namespace tabulon::shell::desktop {

// Debug and test settings, read once from the environment.
struct DesktopSettings {
  bool devtools = false;    // TABULON_DEVTOOLS=1: the web inspector, the context menu, console on stdout
  bool automation = false;  // TABULON_AUTOMATION=1: WebKitWebDriver may drive the windows
};
DesktopSettings desktop_settings_from_environment();

class Desktop : public platform::DesktopControl, public std::enable_shared_from_this<Desktop> {
 public:
  using Dispatch = bridge::PageRouter::Dispatch;
  // Run on the main thread when the event loop is ready, after the start windows exist.
  using SetupStep = std::function<void(Desktop&)>;
  // Run on the main thread as soon as this process is known to be the only instance in its
  // session, before the start windows are made: work that should start as early as it safely can.
  // An exit code ends the process there instead, with no window made.
  using FirstInstance = std::function<std::optional<int>()>;
  using SecondInstance = std::function<void(Desktop&, std::vector<std::string> arguments, std::string cwd)>;

  // Puts the desktop's event host into `app` before keeping a copy of it.
  static std::shared_ptr<Desktop> create(AppContext context, AppHandle& app, DesktopSettings settings);
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;
  ~Desktop() override = default;

  void set_dispatch(Dispatch dispatch) {
    dispatch_ = dispatch;
    router_.set_dispatch(std::move(dispatch));
  }
  // The event host to put into the application handle.
  std::shared_ptr<EventHost> event_host() const { return event_host_; }

  // Main thread: registers with the session (a later launch hands over to the running instance
  // and ends with 0 here), runs the event loop, returns the exit code that was asked for (or the
  // one `on_first_instance` ended with).
  int run(SetupStep setup, SecondInstance on_second_instance, FirstInstance on_first_instance = {});

  // DesktopControl.
  std::vector<std::string> window_labels() const override;
  base::Expected<void, std::string> close_window(std::string_view label) override;
  void request_exit(int code) override;

  base::Expected<void, std::string> focus_window(std::string_view label);
  // Main thread: the open window with this label, or null.
  GtkWindow* gtk_window_of(std::string_view label) const;
  // Creates a window from its entry with `title`, shows it and loads its page.
  base::Expected<void, std::string> build_window(const config::WindowConfig& config, std::string title);

  // The moment the page of the window `label` had taken everything sent to it before this call.
  // The result waits for it, at most `bound` from now, and gives the moment the page took it, the
  // moment the wait ended when the page had not by then or went first, or the moment of this call
  // when nothing was sent to that page. (A page is handed its messages a batch at a time, the next
  // once it has drawn a frame with the last, so a message sent now may reach it frames later.)
  using TakenAt = std::function<std::chrono::steady_clock::time_point()>;
  TakenAt note_sent(std::string_view label, std::chrono::milliseconds bound);

  const AppContext& context() const { return context_; }
  const AppHandle& app() const { return app_; }

 private:
  class Pages;

  Desktop(AppContext context, AppHandle app, DesktopSettings settings);

  // Main thread.
  WebWindow* find_window(std::string_view label) const;
  void create_start_windows();
  WebWindow& add_window(const config::WindowConfig& config, std::string title);
  std::optional<base::Expected<std::string, std::string>> run_shell_operation_on(bridge::PageId page,
                                                                                 std::string_view operation,
                                                                                 const wire::Json& payload);
  void publish_table();
  // The question the main window's close asks while recorded measurements are not saved.
  CloseGuard& main_close_guard();
  void save_before_closing();
  static int on_command_line(GApplication*, GApplicationCommandLine* line, gpointer self);

  AppContext context_;
  AppHandle app_;
  DesktopSettings settings_;
  std::shared_ptr<bridge::ListenerRegistry> listeners_;
  std::shared_ptr<Pages> pages_;
  std::shared_ptr<bridge::PageEventHost> event_host_;
  bridge::PageRouter router_;
  Dispatch dispatch_;
  std::unique_ptr<CloseGuard> main_close_guard_;  // main thread
  SetupStep setup_;
  SecondInstance on_second_instance_;
  FirstInstance on_first_instance_;

  bool started_ = false;

  // What other threads may read of the window table.
  struct TableEntry {
    std::string label;
    bridge::PageId page;
  };
  mutable std::mutex table_mutex_;
  std::vector<TableEntry> table_;

  std::atomic<int> exit_code_{0};
  std::atomic<bool> exit_requested_{false};

  // The GTK objects, last so that they go first and in this order: the windows, the web context
  // they were made with, the application.
  GObjectPtr<GtkApplication> application_;
  GObjectPtr<WebKitWebContext> web_context_;
  std::vector<std::unique_ptr<WebWindow>> windows_;  // in creation order
};

}  // namespace tabulon::shell::desktop
