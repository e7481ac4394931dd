// For the desktop tests only (the test probe is on): what a page shows after a delivery, and one
// picture of each window, kept in the probe's folder. Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/desktop/web_window.h"

namespace tabulon::shell::desktop {

// The probe's watcher of the windows' deliveries: each batch a page took ("page-received" with the
// page's clock in whole microseconds, "batch" with its size, then each message "delivered" whole,
// as the back end wrote it, and the page's text after it) and each one it did not take.
std::shared_ptr<const DeliveryObserver> probe_delivery_observer();

// Records the page's text after `delivered` reached it; takes the window's picture once, when the
// splash page shows its first status or the main page has had its first reply.
void record_page_for_probe(WebKitWebView* view, const std::string& label, const std::string& delivered);

// Keeps a picture of the window's first drawn frame, taken from the screen.
void record_first_frame_for_probe(GtkWidget* window, const std::string& label);

// Keeps a picture of the screen where `over` is, with `dialog` over it, once the dialog has
// drawn: "<name>.png" in the probe's folder, recorded as "dialog-picture".
void record_dialog_for_probe(GtkWidget* dialog, GtkWindow* over, const std::string& name);

// Records "page-drawn" once the loaded page has drawn a frame with its root filled in (the frame
// after the one in which the root first had content), so the start-up measurement can tell when a
// window's page first showed. A hidden page draws no frame and records nothing.
void record_page_drawn_for_probe(WebKitWebView* view, const std::string& label);

}  // namespace tabulon::shell::desktop
