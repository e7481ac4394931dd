// The floor of the desktop stack, which the benchmark report sets the main page's figures beside: a
// bare WebKitGTK window of the main window's size, painted by the processor as the program's views
// are, showing two numbers in the position readout's style. It is fed as the program feeds its
// page: one call of webkit_web_view_call_async_javascript_function with new numbers 34 times a
// second (the batches the main page takes while a device streams), the next one only once the page
// has answered, which it does at its next animation frame.
//
// Usage: tabulon-page-floor SETTLE_S WINDOW_S
// Feeds the page for SETTLE_S seconds, prints "window" and a line feed on standard output, records
// the page's animation frames for WINDOW_S seconds, then prints one JSON object (the frames, the
// gaps between them: median, 99th percentile, largest, in ms; the batches the page took a second)
// and goes on as before until it is sent SIGTERM, so that whoever measures its processor time over
// the window finds it still there at the window's end.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kBatchesPerSecond = 34;

// The readout's look: two boxes of 192 px, grey with a dark border, the numbers in a 30 px
// monospace face, right-aligned, at the bottom in the middle of a light page.
constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><style>
  html, body { margin: 0; height: 100%; background: #fafafa; font-family: sans-serif; }
  body { display: flex; flex-direction: column; justify-content: flex-end; align-items: center; }
  .bar { display: grid; grid-template-columns: auto 192px; gap: 8px 20px; padding: 8px 16px; margin-bottom: 8px;
         border-radius: 8px; background: #e4e4e7; }
  .label { align-self: center; text-align: right; font-size: 24px; }
  output { box-sizing: border-box; width: 192px; padding: 4px; border: 2px solid #27272a; border-radius: 6px;
           background: #a1a1aa; text-align: right; font-family: monospace; font-size: 30px; line-height: 36px; }
</style></head><body>
  <div class="bar"><span class="label">X:</span><output id="x">0.00</output><span class="label">Y:</span><output id="y">0.00</output></div>
<script>
  const x = document.getElementById("x");
  const y = document.getElementById("y");
  let batches = 0;
  window.take = (xText, yText) => {
    x.textContent = xText;
    y.textContent = yText;
    batches += 1;
    return new Promise((resolve) => requestAnimationFrame(() => resolve(batches)));
  };
  window.frames = (seconds) => new Promise((resolve) => {
    const times = [];
    const first = batches;
    const frame = (t) => {
      times.push(t);
      if (t - times[0] < seconds * 1000) requestAnimationFrame(frame);
      else resolve({ times, batches: batches - first });
    };
    requestAnimationFrame(frame);
  });
</script></body></html>)";

struct Floor {
  WebKitWebView* view = nullptr;
  double settle_s = 0;
  double window_s = 0;
  bool loaded = false;
  bool in_flight = false;
  bool measuring = false;
  gint64 started_us = 0;
  unsigned line = 0;
};

std::string reading(double mm) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f mm", mm);
  return text;
}

void feed(Floor& floor) {
  if (!floor.loaded || floor.in_flight) return;
  floor.in_flight = true;
  ++floor.line;
  // The table moving as the simulator's motion does: up and down 25 mm at 5 mm a second.
  const double t = static_cast<double>(g_get_monotonic_time()) / 1e6;
  const double x = 25.0 * std::sin(t / 5.0);
  const double y = 25.0 * std::cos(t / 5.0);
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert_value(&arguments, "xText", g_variant_new_string(reading(x).c_str()));
  g_variant_dict_insert_value(&arguments, "yText", g_variant_new_string(reading(y).c_str()));
  GVariant* values = g_variant_ref_sink(g_variant_dict_end(&arguments));
  webkit_web_view_call_async_javascript_function(
      floor.view, "return window.take(xText, yText);", -1, values, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value != nullptr) g_object_unref(value);
        if (error != nullptr) {
          std::fprintf(stderr, "page-floor: the page did not take a batch: %s\n", error->message);
          g_error_free(error);
        }
        static_cast<Floor*>(data)->in_flight = false;
      },
      &floor);
  g_variant_unref(values);
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::max(0.0, std::ceil(p / 100.0 * static_cast<double>(values.size())) - 1));
  return values[std::min(rank, values.size() - 1)];
}

void report(JSCValue* result, double seconds) {
  JSCValue* times = jsc_value_object_get_property(result, "times");
  JSCValue* batches = jsc_value_object_get_property(result, "batches");
  std::vector<double> gaps;
  double last = NAN;
  JSCValue* length = jsc_value_object_get_property(times, "length");
  const int count = jsc_value_to_int32(length);
  g_object_unref(length);
  for (int i = 0; i < count; ++i) {
    JSCValue* item = jsc_value_object_get_property_at_index(times, static_cast<guint>(i));
    const double t = jsc_value_to_double(item);
    g_object_unref(item);
    if (!std::isnan(last)) gaps.push_back(t - last);
    last = t;
  }
  const double largest = gaps.empty() ? NAN : *std::max_element(gaps.begin(), gaps.end());
  std::printf(
      "{\"frames\": %d, \"frame_gap_median_ms\": %.3f, \"frame_gap_p99_ms\": %.3f, \"frame_gap_max_ms\": %.3f, "
      "\"batches_per_second\": %.2f}\n",
      count, percentile(gaps, 50), percentile(gaps, 99), largest, jsc_value_to_double(batches) / seconds);
  std::fflush(stdout);
  g_object_unref(times);
  g_object_unref(batches);
}

void measure(Floor& floor) {
  floor.measuring = true;
  std::printf("window\n");
  std::fflush(stdout);
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert_value(&arguments, "seconds", g_variant_new_double(floor.window_s));
  GVariant* values = g_variant_ref_sink(g_variant_dict_end(&arguments));
  webkit_web_view_call_async_javascript_function(
      floor.view, "return window.frames(seconds);", -1, values, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* floor = static_cast<Floor*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value != nullptr) {
          report(value, floor->window_s);
          g_object_unref(value);
        } else {
          std::fprintf(stderr, "page-floor: no frames: %s\n", error != nullptr ? error->message : "");
        }
        if (error != nullptr) g_error_free(error);
      },
      &floor);
  g_variant_unref(values);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SETTLE_S WINDOW_S\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  Floor floor;
  floor.settle_s = std::atof(argv[1]);
  floor.window_s = std::atof(argv[2]);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  floor.view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_widget_set_size_request(GTK_WIDGET(floor.view), kWidth, kHeight);
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(floor.view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(floor.view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_unix_signal_add(SIGTERM, +[](gpointer) -> gboolean {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }, nullptr);
  g_signal_connect(floor.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     auto* floor = static_cast<Floor*>(data);
                     if (event != WEBKIT_LOAD_FINISHED || floor->loaded) return;
                     floor->loaded = true;
                     floor->started_us = g_get_monotonic_time();
                   }),
                   &floor);
  webkit_web_view_load_html(floor.view, kPage, "about:blank");
  gtk_widget_show_all(window);

  g_timeout_add(1000 / kBatchesPerSecond, +[](gpointer data) -> gboolean {
    auto* floor = static_cast<Floor*>(data);
    feed(*floor);
    if (floor->loaded && !floor->measuring &&
        static_cast<double>(g_get_monotonic_time() - floor->started_us) / 1e6 >= floor->settle_s) {
      measure(*floor);
    }
    return G_SOURCE_CONTINUE;
  }, &floor);
  gtk_main();
  return 0;
}
