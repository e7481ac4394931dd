// One window of the program: a GTK window holding one web view that shows a page of the program's
// own scheme. Main thread only. The window's page gets a new identity at every load, so replies and
// events meant for an earlier page never reach the next one. When the page's web process ends, the
// window says so once and reloads its page (with a back-off for a page that keeps dying); messages
// the page does not take are told as one warning with a count at most once a second.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/application_config.h"
#include "platform/log/failure_report.h"
#include "platform/log/limited_record.h"
#include "shell/bridge/page_bounds.h"
#include "shell/bridge/listener_registry.h"
#include "shell/bridge/page_outbox.h"
#include "shell/bridge/repeated_payloads.h"
#include "shell/desktop/gobject_ptr.h"
#include "shell/desktop/reload_backoff.h"
#include "shell/log_targets.h"

namespace tabulon::shell::desktop {

inline constexpr std::string_view kScheme = "tabulon";
inline constexpr std::string_view kPageOrigin = "tabulon://localhost/";
inline constexpr std::string_view kBridgeHandler = "tabulon";

struct WebWindowEvents {
  // A page posted `text` to the bridge; `own_page` says whether the view shows a page of ours.
  std::function<void(bridge::PageId page, const std::string& label, bool own_page, std::string text)> message;
  // The view committed a new page; the old one is gone.
  std::function<void(bridge::PageId old_page, bridge::PageId new_page)> page_changed;
  std::function<void(bridge::PageId page, const std::string& label)> destroyed;
  // The window is asked to close (by the window manager, or close_request): whether it may close
  // now. Unset, it always may.
  std::function<bool(const std::string& label)> may_close;
};

// What a watcher (the test probe) is told of a window's deliveries; normally none is attached.
struct DeliveryObserver {
  // The page took `batch`; its answer was its clock's reading (ms) when the batch arrived.
  std::function<void(WebKitWebView* view, const std::string& label, std::optional<double> page_clock_ms,
                     const std::vector<bridge::OutgoingMessage>& batch)>
      taken;
  std::function<void(const std::string& label, std::string_view error)> failed;
};

struct WebViewOptions {
  bool devtools = false;
  bool automation = false;
  std::shared_ptr<const DeliveryObserver> observer;
};

class WebWindow {
 public:
  WebWindow(GtkApplication* app, WebKitWebContext* context, const config::WindowConfig& config, std::string title,
            const config::WindowIcon& icon, const WebViewOptions& options, WebWindowEvents events);
  ~WebWindow();
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  const std::string& label() const { return label_; }
  bridge::PageId page() const { return page_; }
  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
  WebKitWebView* view() const { return view_; }
  bool alive() const { return window_ != nullptr; }

  void load_page(std::string_view url);
  void show();
  // Hands a batch of messages to the page: window.__tabulonBridge.take(texts, payloads, pieces), every
  // text an argument value, a payload that repeats the last one to its listener as its change.
  // `taken` runs once the page has taken them (its answer settled) or cannot.
  void send(std::vector<bridge::OutgoingMessage> batch, std::function<void()> taken);
  // Closes the window as the window manager's close does, asking `may_close` first.
  void close_request();
  // Closes the window without asking.
  void destroy();
  void focus();
  // Capped at the work area of the window's monitor (capped_inner_size).
  void set_inner_size(int width, int height);
  void center();
  double scale_factor() const;

 private:
  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static gboolean reload_after_process_end(gpointer self);
  // The monitor the window is on (before it is shown: the primary one), without the panels.
  std::optional<GdkRectangle> work_area() const;

  std::string label_;
  bool resizable_;
  bool devtools_;
  std::shared_ptr<const DeliveryObserver> observer_;
  WebWindowEvents events_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // Released after the window (and its view) has been destroyed.
  GObjectPtr<WebKitUserContentManager> content_manager_;
  bridge::PageId page_ = 0;
  std::string page_uri_;  // the page load_page loaded
  // From the end of the page's web process until its reload commits: nothing is sent to it.
  bool process_ended_ = false;
  ReloadBackoff reload_backoff_;
  guint reload_source_ = 0;  // the timer of a reload not done yet
  // Shared with the deliveries still on their way, which may finish after the window is gone.
  std::shared_ptr<log::FailureReport> delivery_failures_ = std::make_shared<log::FailureReport>();
  // What the page may do without end and is refused: each kind logged as the router's refusals are.
  log::LimitedRecord not_a_text_{log::Level::Warn, kShellTarget, "a page posted a bridge message that is not a text",
                                 bridge::kRefusedMessageLogLimit};
  log::LimitedRecord blocked_navigation_{log::Level::Warn, kShellTarget,
                                         "blocked a navigation away from the program's pages",
                                         bridge::kRefusedMessageLogLimit};
  // The payloads the page keeps, as far as this side knows: shared with the deliveries on their
  // way, since a batch the page did not take leaves it unknown (forgotten then).
  std::shared_ptr<bridge::RepeatedPayloads> repeated_payloads_ = std::make_shared<bridge::RepeatedPayloads>();
  // Cleared when the window is destroyed: tells a late delivery callback whether its window is
  // still there.
  std::shared_ptr<bool> alive_token_ = std::make_shared<bool>(true);
};

bridge::PageId next_page_id();
// The text a page posted to the bridge; empty when it posted anything else (the bridge carries
// texts only).
std::optional<std::string> posted_text(JSCValue* value);
// The addresses a page may hand to the operating system's default handler.
bool is_external_link(std::string_view uri);
bool is_own_page(std::string_view uri);
// Where a window of `window_length` starts when centred on an area: never before the area's start.
int centred_origin(int area_start, int area_length, int window_length);

// Logical pixels.
struct WindowSize {
  int width = 0;
  int height = 0;
  friend bool operator==(WindowSize, WindowSize) = default;
};
// The inner size a page's set_size gives its window: each side at most the work area's, so that no
// page makes its window, and the picture its web process paints, larger than the screen it is on;
// as asked when no work area is known.
WindowSize capped_inner_size(WindowSize requested, std::optional<WindowSize> work_area);

}  // namespace tabulon::shell::desktop
