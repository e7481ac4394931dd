/*
 * Turns what the windows show into probe records and PNG files. The delivery observer records a
 * batch at once and asks for the page's text after each message, and that same step decides when a
 * window's single picture is due. The first-frame and dialog pictures wait for a draw signal, and
 * the page-drawn record waits on a script in the page. Those results come in later main-loop
 * callbacks, so each request passes on a heap object, which the last callback in its chain takes
 * into a unique_ptr and frees.
 */
#include "shell/desktop/probe_pictures.h"

#include <cmath>
#include <memory>
#include <set>
#include <string_view>

#include "shell/desktop/gobject_ptr.h"
#include "shell/test_probe.h"

namespace tabulon::shell::desktop {

std::shared_ptr<const DeliveryObserver> probe_delivery_observer() {
  auto observer = std::make_shared<DeliveryObserver>();
  observer->taken = [](WebKitWebView* view, const std::string& label, std::optional<double> page_clock_ms,
                       const std::vector<bridge::OutgoingMessage>& batch) {
    // Whole microseconds, so that differences between readings are exact.
    if (page_clock_ms) probe::record("page-received", label, std::to_string(std::llround(*page_clock_ms * 1000.0)));
    probe::record("batch", label, std::to_string(batch.size()));
    for (const bridge::OutgoingMessage& message : batch) {
      const std::string text = bridge::whole_message(message);
      probe::record("delivered", label, text);
      // Only asks for the text and does not wait, so the "page-text" records of a batch come after
      // all of its "delivered" ones.
      record_page_for_probe(view, label, text);
    }
  };
  observer->failed = [](const std::string& label, std::string_view error) {
    probe::record("delivery-failed", label, error);
  };
  return observer;
}

void record_page_for_probe(WebKitWebView* view, const std::string& label, const std::string& delivered) {
  auto* owner = new std::string(label);
  // Runs in a script world of its own, which shares the page's DOM but not its variables. The test
  // for a body covers a document that has none yet.
  webkit_web_view_evaluate_javascript(
      view, "document.body ? document.body.innerText : ''", -1, "tabulon-probe", nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::string> label(static_cast<std::string*>(data));
        g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value == nullptr) return;
        // JSON keeps the text on one line: a page showing Ready and Go on two lines is recorded as
        // "Ready\nGo", quotes included.
        g_autofree char* json = jsc_value_to_json(value, 0);
        probe::record("page-text", *label, json != nullptr ? json : "null");
      },
      owner);

  // One picture per window: the splash page once it shows its first status, the main page once it
  // has had its first reply after an event (the state refresh's, not a listen's).
  const bool splash_status = label == "splashscreen" && delivered.find("\"splash-screen-status\"") != std::string::npos;
  // Stays set for the rest of the process. A reply before the first event leaves main_reply false;
  // after an event, the next reply makes it true. rfind from position 0 tests only the start of
  // the message.
  static bool main_had_event = false;
  if (label == "main" && delivered.rfind(R"({"kind":"event")", 0) == 0) main_had_event = true;
  const bool main_reply = label == "main" && main_had_event && delivered.rfind(R"({"kind":"reply")", 0) == 0;
  static std::set<std::string> pictured;
  // The insert comes last, so a label is used up only when its picture is due; a second insert of
  // it fails and ends here.
  if ((!splash_status && !main_reply) || !pictured.insert(label).second) return;
  // Holds its own reference, so the view outlives the timer even if its window closes first. It is
  // freed when the timer callback returns, so the snapshot gets a new copy of the label.
  struct Picture {
    GObjectPtr<WebKitWebView> view;
    std::string label;
  };
  g_timeout_add(
      // The splash page moves on after half a second; the main page has time to settle.
      splash_status ? 200 : 500,
      +[](gpointer data) -> gboolean {
        std::unique_ptr<Picture> picture(static_cast<Picture*>(data));
        webkit_web_view_get_snapshot(
            picture->view.get(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            +[](GObject* source, GAsyncResult* result, gpointer data) {
              std::unique_ptr<std::string> label(static_cast<std::string*>(data));
              g_autoptr(GError) error = nullptr;
              cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
              if (surface == nullptr) {
                probe::record("snapshot-failed", *label, error != nullptr ? error->message : "");
                return;
              }
              const auto folder = probe::folder();
              if (folder) {
                const std::string path = (*folder / (*label + "-window.png")).string();
                cairo_surface_write_to_png(surface, path.c_str());
                probe::record("snapshot", *label, path);
              }
              cairo_surface_destroy(surface);
            },
            new std::string(picture->label));
        return G_SOURCE_REMOVE;
      },
      new Picture{add_reference(view), label});
}


void record_first_frame_for_probe(GtkWidget* window, const std::string& label) {
  struct FirstFrame {
    GObjectPtr<GtkWidget> window;
    std::string label;
    gulong handler = 0;
  };
  auto* frame = new FirstFrame{add_reference(window), label};
  frame->handler = g_signal_connect_after(
      window, "draw", G_CALLBACK(+[](GtkWidget* widget, cairo_t*, gpointer data) -> gboolean {
        auto* frame = static_cast<FirstFrame*>(data);
        // One picture only: later draws no longer come here, and the frame now belongs to the idle
        // callback.
        g_signal_handler_disconnect(widget, frame->handler);
        // The draw is still under way here, so the picture is left to an idle callback, which runs
        // after the handler has returned.
        g_idle_add(+[](gpointer data) -> gboolean {
          std::unique_ptr<FirstFrame> frame(static_cast<FirstFrame*>(data));
          // The reference keeps the widget alive but not its GdkWindow, which is null once the
          // widget is unrealized.
          GdkWindow* gdk_window = gtk_widget_get_window(frame->window.get());
          const auto folder = probe::folder();
          if (gdk_window != nullptr && folder) {
            g_autoptr(GdkPixbuf) picture = gdk_pixbuf_get_from_window(gdk_window, 0, 0, gdk_window_get_width(gdk_window),
                                                            gdk_window_get_height(gdk_window));
            if (picture != nullptr) {
              const std::string path = (*folder / (frame->label + "-first-frame.png")).string();
              if (gdk_pixbuf_save(picture, path.c_str(), "png", nullptr, nullptr)) probe::record("first-frame", frame->label, path);
            }
          }
          return G_SOURCE_REMOVE;
        }, frame);
        return FALSE;
      }),
      frame);
}

void record_dialog_for_probe(GtkWidget* dialog, GtkWindow* over, const std::string& name) {
  struct Shown {
    GObjectPtr<GtkWidget> dialog;
    GObjectPtr<GtkWidget> over;
    std::string name;
    gulong handler = 0;
  };
  auto* shown = new Shown{add_reference(dialog), over != nullptr ? add_reference(GTK_WIDGET(over)) : GObjectPtr<GtkWidget>{},
                          name};
  shown->handler = g_signal_connect_after(
      dialog, "draw", G_CALLBACK(+[](GtkWidget* widget, cairo_t*, gpointer data) -> gboolean {
        auto* shown = static_cast<Shown*>(data);
        g_signal_handler_disconnect(widget, shown->handler);
        // For the picture only: the window under the dialog has time to paint what it shows.
        g_timeout_add(300, +[](gpointer data) -> gboolean {
          std::unique_ptr<Shown> shown(static_cast<Shown*>(data));
          // With no window underneath, the dialog's own area is pictured.
          GtkWidget* area = shown->over ? shown->over.get() : shown->dialog.get();
          GdkWindow* gdk_window = gtk_widget_get_window(area);
          const auto folder = probe::folder();
          if (gdk_window == nullptr || !folder) return G_SOURCE_REMOVE;
          GdkRectangle frame;
          // The extents are in root window coordinates and include the window manager's frame. A
          // window framed at 100,50 with 800x600 gives just that part of the screen, so whatever
          // of the dialog lies outside it is cut off.
          gdk_window_get_frame_extents(gdk_window, &frame);
          // From the screen, so that the picture holds both windows as the operator sees them.
          g_autoptr(GdkPixbuf) picture =
              gdk_pixbuf_get_from_window(gdk_get_default_root_window(), frame.x, frame.y, frame.width, frame.height);
          const std::string path = (*folder / (shown->name + ".png")).string();
          if (picture != nullptr && gdk_pixbuf_save(picture, path.c_str(), "png", nullptr, nullptr)) {
            probe::record("dialog-picture", shown->name, path);
          }
          return G_SOURCE_REMOVE;
        }, shown);
        return FALSE;
      }),
      shown);
}

void record_page_drawn_for_probe(WebKitWebView* view, const std::string& label) {
  // This is a function body whose promise WebKit awaits before calling back. look() checks once a
  // frame; if the root is first found filled in frame 5, the promise resolves in frame 6, when
  // frame 5 has had its turn to be painted.
  static constexpr const char* kWhenDrawn = R"(return new Promise((resolve) => {
    const filled = () => { const root = document.getElementById("root"); return root !== null && root.childElementCount > 0; };
    const look = () => requestAnimationFrame(() => (filled() ? requestAnimationFrame(() => resolve(true)) : look()));
    look();
  });)";
  webkit_web_view_call_async_javascript_function(
      view, kWhenDrawn, -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::string> label(static_cast<std::string*>(data));
        g_autoptr(JSCValue) value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        // The value is null when the call failed, for example because the page went away first;
        // then nothing is recorded.
        if (value != nullptr) probe::record("page-drawn", *label);
      },
      new std::string(label));
}

}  // namespace tabulon::shell::desktop
