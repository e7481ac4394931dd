#include "shell/desktop/web_window.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "base/excerpt.h"
#include "platform/log/log.h"
#include "shell/desktop/probe_pictures.h"
#include "shell/log_targets.h"
#include "shell/test_probe.h"

namespace tabulon::shell::desktop {
namespace {

void open_externally(std::string_view uri) {
  g_autoptr(GError) error = nullptr;
  if (!g_app_info_launch_default_for_uri(std::string(uri).c_str(), nullptr, &error)) {
    log::warn(kShellTarget, "could not open a link with the system's handler", {{"error", error ? error->message : ""}});
  }
}

// One bridge message the page did not take: told with the count at most once a second.
void report_delivery_failure(log::FailureReport& failures, const std::string& label, std::string_view error) {
  if (const std::size_t count = failures.failed(std::chrono::steady_clock::now()); count > 0) {
    log::warn(kShellTarget, "a page did not take a bridge message",
              {{"window", label}, {"count", std::to_string(count)}, {"error", std::string(error)}});
  }
}

const char* termination_reason(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "exceeded the memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "ended on request";
  }
  return "unknown";
}

// The pages' own background (white, the theme's "--background"), painted by the window and the view
// from their first frame on: until a page draws, the window shows that colour, not the theme's
// grey, so a window that opens before its page has drawn is not seen blank in another colour.
void paint_in_page_background(GtkWidget* window, WebKitWebView* view) {
  const GdkRGBA page_background{1.0, 1.0, 1.0, 1.0};
  webkit_web_view_set_background_color(view, &page_background);
  g_autofree gchar* colour = gdk_rgba_to_string(&page_background);
  const std::string css = std::string("window { background-color: ") + colour + "; }";
  g_autoptr(GtkCssProvider) provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

bridge::PageId next_page_id() {
  static std::atomic<bridge::PageId> next{1};
  return next.fetch_add(1);
}

std::optional<std::string> posted_text(JSCValue* value) {
  if (value == nullptr || !jsc_value_is_string(value)) return std::nullopt;
  g_autofree char* text = jsc_value_to_string(value);
  return std::string(text != nullptr ? text : "");
}

bool is_external_link(std::string_view uri) {
  return uri.starts_with("http://") || uri.starts_with("https://") || uri.starts_with("mailto:") ||
         uri.starts_with("tel:");
}

bool is_own_page(std::string_view uri) { return uri.starts_with(kPageOrigin); }

int centred_origin(int area_start, int area_length, int window_length) {
  // A window larger than the area starts at the area's edge, so its top and left stay reachable.
  if (window_length >= area_length) return area_start;
  return area_start + (area_length - window_length) / 2;
}

WindowSize capped_inner_size(WindowSize requested, std::optional<WindowSize> work_area) {
  if (!work_area) return requested;
  const auto capped = [](int side, int area_side) { return area_side > 0 ? std::min(side, area_side) : side; };
  return {capped(requested.width, work_area->width), capped(requested.height, work_area->height)};
}

WebWindow::WebWindow(GtkApplication* app, WebKitWebContext* context, const config::WindowConfig& config,
                     std::string title, const config::WindowIcon& icon, const WebViewOptions& options,
                     WebWindowEvents events)
    : label_(config.label),
      resizable_(config.resizable),
      devtools_(options.devtools),
      observer_(options.observer),
      events_(std::move(events)),
      window_(gtk_application_window_new(app)) {
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, title.c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_decorated(window, config.decorations);
  if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                         icon.height, icon.width * 4, nullptr, nullptr);
  gtk_window_set_icon(window, pixbuf);

  // Each view has its own content manager: the message signal does not say which view sent it.
  content_manager_.reset(webkit_user_content_manager_new());
  g_signal_connect(content_manager_.get(), "script-message-received::tabulon", G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler(content_manager_.get(),
                                                              std::string(kBridgeHandler).c_str());

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                       content_manager_.get(), "is-controlled-by-automation", options.automation, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, options.devtools);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, options.devtools);
  // The pages are painted by the processor, region by region, never composited through OpenGL:
  // where there is no graphics driver (a station without one, Xvfb) OpenGL is drawn in software,
  // and compositing the whole window that way for every new position takes several cores, while
  // painting what changed (a read-out, a card, the camera picture) costs a small part of one.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  paint_in_page_background(window_, view_);
  g_signal_connect(view_, "permission-request", G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
                     webkit_permission_request_deny(request);
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(view_, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                                         gpointer self) -> gboolean {
                     return !static_cast<WebWindow*>(self)->devtools_;
                   }),
                   this);
  // A page's window.close() closes its window, as the automation driver expects.
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                     static_cast<WebWindow*>(self)->close_request();
                   }),
                   this);
  if (!resizable_) gtk_widget_set_size_request(GTK_WIDGET(view_), config.width, config.height);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  page_ = next_page_id();
  probe::record("window-created", label_, title);
}

WebWindow::~WebWindow() {
  if (reload_source_ != 0) g_source_remove(reload_source_);
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(content_manager_.get(), this);
    gtk_widget_destroy(window_);
  }
}

void WebWindow::load_page(std::string_view url) {
  page_uri_ = std::string(kPageOrigin) + std::string(url);
  webkit_web_view_load_uri(view_, page_uri_.c_str());
}

void WebWindow::show() {
  if (probe::enabled()) record_first_frame_for_probe(window_, label_);
  gtk_widget_show_all(window_);
  probe::record("window-shown", label_, gtk_window_get_title(GTK_WINDOW(window_)));
}

namespace {

// A text variant must be UTF-8; the writer makes it so, and this keeps a stray byte from anywhere
// else from losing the whole message.
GVariant* text_value(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return g_variant_new_string(text.c_str());
  g_autofree gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  return g_variant_new_string(valid);
}

GVariant* text_value(const base::SharedText& text) {
  return text.pieces().size() == 1 ? text_value(*text.pieces().front()) : text_value(text.joined());
}

}  // namespace

namespace {

GVariant* piece_value(const bridge::CarriedPayload& carried) {
  GVariantDict piece;
  g_variant_dict_init(&piece, nullptr);
  g_variant_dict_insert_value(&piece, "keep", g_variant_new_uint32(carried.keep));
  if (carried.change) {
    g_variant_dict_insert_value(&piece, "base", g_variant_new_uint32(carried.change->base));
    g_variant_dict_insert_value(&piece, "head", g_variant_new_uint32(carried.change->head));
    g_variant_dict_insert_value(&piece, "tail", g_variant_new_uint32(carried.change->tail));
    g_variant_dict_insert_value(&piece, "middle", text_value(carried.change->middle));
  }
  return g_variant_dict_end(&piece);
}

// The batch as the view passes it, numbers, texts and dictionaries only: the messages' texts, the
// payloads that cross whole and the pieces of the others, each keyed by its message's place ("0"
// onwards).
GVariant* batch_arguments(const std::vector<bridge::OutgoingMessage>& batch, bridge::RepeatedPayloads& repeated) {
  GVariantDict texts;
  GVariantDict payloads;
  GVariantDict pieces;
  g_variant_dict_init(&texts, nullptr);
  g_variant_dict_init(&payloads, nullptr);
  g_variant_dict_init(&pieces, nullptr);
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const std::string place = std::to_string(i);
    g_variant_dict_insert_value(&texts, place.c_str(), text_value(batch[i].text));
    if (!batch[i].payload) continue;
    const bridge::CarriedPayload carried = repeated.carry(batch[i].latest_key, batch[i].payload);
    if (!carried.change) g_variant_dict_insert_value(&payloads, place.c_str(), text_value(*batch[i].payload));
    if (carried.keep != 0) g_variant_dict_insert_value(&pieces, place.c_str(), piece_value(carried));
  }
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  g_variant_dict_insert_value(&dict, "texts", g_variant_dict_end(&texts));
  g_variant_dict_insert_value(&dict, "payloads", g_variant_dict_end(&payloads));
  g_variant_dict_insert_value(&dict, "pieces", g_variant_dict_end(&pieces));
  return g_variant_dict_end(&dict);
}

}  // namespace

void WebWindow::send(std::vector<bridge::OutgoingMessage> batch, std::function<void()> taken) {
  if (window_ == nullptr) {
    taken();
    return;
  }
  if (process_ended_) {
    // Dropped: the reloaded page is a new page that asks for the whole state again.
    report_delivery_failure(*delivery_failures_, label_, "the page's web process ended");
    if (observer_) observer_->failed(label_, "the page's web process ended");
    taken();
    return;
  }
  // The view reads the arguments without taking the floating reference: held and released here,
  // or every message would stay in memory for good.
  g_autoptr(GVariant) arguments = g_variant_ref_sink(batch_arguments(batch, *repeated_payloads_));
  // The places the messages hold in their pages' bounds are given back once the page has taken them.
  std::vector<bridge::Place> held;
  for (bridge::OutgoingMessage& message : batch) {
    if (message.held) held.push_back(std::move(message.held));
  }
  struct Sent {
    std::string label;
    std::vector<bridge::OutgoingMessage> batch;  // kept for an observer only
    std::vector<bridge::Place> held;
    std::weak_ptr<bool> window_alive;
    std::shared_ptr<log::FailureReport> failures;
    std::shared_ptr<bridge::RepeatedPayloads> repeated;
    std::shared_ptr<const DeliveryObserver> observer;
    std::function<void()> taken;
  };
  auto* sent = new Sent{label_,           observer_ ? std::move(batch) : std::vector<bridge::OutgoingMessage>{},
                        std::move(held),  alive_token_,
                        delivery_failures_, repeated_payloads_,
                        observer_,        std::move(taken)};
  // The page's answer settles once it has handled the batch and drawn a frame with it, so the
  // next batch never reaches a page that is still busy with the last.
  webkit_web_view_call_async_javascript_function(
      view_, "return window.__tabulonBridge.take(texts, payloads, pieces);", -1, arguments, nullptr, nullptr,
      nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Sent> sent(static_cast<Sent*>(data));
        g_autoptr(GError) error = nullptr;
        g_autoptr(JSCValue) value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (error != nullptr) {
          // What the page keeps is unknown now: the next payloads cross whole.
          sent->repeated->forget();
          // A window that has gone cannot take messages; one that is still there should have.
          const auto alive = sent->window_alive.lock();
          if (alive && *alive) {
            report_delivery_failure(*sent->failures, sent->label, error->message);
          } else {
            log::debug(kShellTarget, "a closed window did not take a bridge message", {{"window", sent->label}});
          }
          if (sent->observer) sent->observer->failed(sent->label, error->message);
        } else if (sent->observer) {
          std::optional<double> page_clock;
          if (value != nullptr && jsc_value_is_number(value)) page_clock = jsc_value_to_double(value);
          sent->observer->taken(WEBKIT_WEB_VIEW(source), sent->label, page_clock, sent->batch);
        }
        sent->held.clear();
        sent->taken();
      },
      sent);
}

void WebWindow::close_request() {
  if (window_ != nullptr) gtk_window_close(GTK_WINDOW(window_));
}

void WebWindow::destroy() {
  if (window_ != nullptr) gtk_widget_destroy(window_);
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self_pointer) {
  auto* self = static_cast<WebWindow*>(self_pointer);
  const bool may_close = !self->events_.may_close || self->events_.may_close(self->label_);
  return may_close ? FALSE : TRUE;  // TRUE keeps the window open
}

void WebWindow::focus() {
  if (window_ == nullptr) return;
  gtk_window_present(GTK_WINDOW(window_));
  probe::record("focus", label_);
}

void WebWindow::set_inner_size(int width, int height) {
  if (window_ == nullptr) return;
  std::optional<WindowSize> area;
  if (const std::optional<GdkRectangle> rectangle = work_area()) area = WindowSize{rectangle->width, rectangle->height};
  const WindowSize size = capped_inner_size({width, height}, area);
  if (resizable_) {
    gtk_window_resize(GTK_WINDOW(window_), size.width, size.height);
  } else {
    gtk_widget_set_size_request(GTK_WIDGET(view_), size.width, size.height);
    gtk_window_resize(GTK_WINDOW(window_), size.width, size.height);
  }
}

std::optional<GdkRectangle> WebWindow::work_area() const {
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  GdkMonitor* monitor = gdk_window != nullptr ? gdk_display_get_monitor_at_window(display, gdk_window)
                                              : gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  return area;
}

void WebWindow::center() {
  if (window_ == nullptr) return;
  const std::optional<GdkRectangle> area = work_area();
  if (!area) return;
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  gtk_window_move(GTK_WINDOW(window_), centred_origin(area->x, area->width, width),
                  centred_origin(area->y, area->height, height));
}

double WebWindow::scale_factor() const { return window_ ? gtk_widget_get_scale_factor(window_) : 1.0; }

void WebWindow::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self_pointer) {
  auto* self = static_cast<WebWindow*>(self_pointer);
  std::optional<std::string> message = posted_text(webkit_javascript_result_get_js_value(result));
  if (!message) {
    self->not_a_text_.record({{"window", self->label_}});
    return;
  }
  const char* uri = webkit_web_view_get_uri(self->view_);
  const bool own_page = uri != nullptr && is_own_page(uri);
  if (self->events_.message) self->events_.message(self->page_, self->label_, own_page, std::move(*message));
}

void WebWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self_pointer) {
  auto* self = static_cast<WebWindow*>(self_pointer);
  if (event == WEBKIT_LOAD_COMMITTED) {
    self->process_ended_ = false;
    self->repeated_payloads_->forget();  // a new page keeps nothing yet
    const bridge::PageId old_page = self->page_;
    self->page_ = next_page_id();
    if (self->events_.page_changed) self->events_.page_changed(old_page, self->page_);
  } else if (event == WEBKIT_LOAD_FINISHED) {
    const char* uri = webkit_web_view_get_uri(view);
    probe::record("page-loaded", self->label_, uri != nullptr ? uri : "");
    if (probe::enabled()) record_page_drawn_for_probe(view, self->label_);
  }
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self_pointer) {
  auto* self = static_cast<WebWindow*>(self_pointer);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string target = uri != nullptr ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_page(target)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // A link meant for a new window opens with the system's handler when it is of an allowed kind;
  // nothing else ever leaves the program's own pages.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && is_external_link(target) &&
      webkit_navigation_action_is_user_gesture(action)) {
    open_externally(target);
  } else {
    self->blocked_navigation_.record({{"window", self->label_}, {"uri", base::excerpt(target)}});
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean WebWindow::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self_pointer) {
  // No page is granted a dialog: alert shows nothing, confirm answers no and prompt gives nothing,
  // and none of them opens a window of its own.
  const auto* self = static_cast<const WebWindow*>(self_pointer);
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(dialog, type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM);
  }
  log::debug(kShellTarget, "a page's script dialog was not shown", {{"window", self->label_}});
  probe::record("script-dialog", self->label_, std::to_string(static_cast<int>(type)));
  return TRUE;
}

void WebWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                          gpointer self_pointer) {
  auto* self = static_cast<WebWindow*>(self_pointer);
  const std::chrono::milliseconds pause = self->reload_backoff_.process_ended(std::chrono::steady_clock::now());
  log::error(kShellTarget, "a page's web process ended",
             {{"window", self->label_}, {"reason", termination_reason(reason)},
              {"reload_in_ms", std::to_string(pause.count())}});
  self->process_ended_ = true;
  if (self->reload_source_ != 0) g_source_remove(self->reload_source_);
  self->reload_source_ = g_timeout_add(static_cast<guint>(pause.count()), reload_after_process_end, self);
}

gboolean WebWindow::reload_after_process_end(gpointer self_pointer) {
  auto* self = static_cast<WebWindow*>(self_pointer);
  self->reload_source_ = 0;
  log::info(kShellTarget, "reloading a page whose web process ended", {{"window", self->label_}});
  // Its page as it was first loaded: a process that ended before the page was shown left no page
  // to reload.
  webkit_web_view_load_uri(self->view_, self->page_uri_.c_str());
  return G_SOURCE_REMOVE;
}

void WebWindow::on_destroy(GtkWidget*, gpointer self_pointer) {
  auto* self = static_cast<WebWindow*>(self_pointer);
  if (self->reload_source_ != 0) {
    g_source_remove(self->reload_source_);
    self->reload_source_ = 0;
  }
  *self->alive_token_ = false;
  self->window_ = nullptr;
  probe::record("window-destroyed", self->label_);
  if (self->events_.destroyed) self->events_.destroyed(self->page_, self->label_);
}

}  // namespace tabulon::shell::desktop
