// The GTK side of the question before the main window closes with recorded measurements not
// saved: a message dialog over the window with "Save to CSV", "Discard" and "Go Back", and the
// message shown when the save it started failed. Both are modal for the window and answered
// through their callback, never in a loop of their own. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <functional>
#include <string>

#include "shell/close_guard.h"

namespace tabulon::shell::desktop {

// Closing the dialog otherwise (Escape, the window manager) is going back.
void ask_before_closing(GtkWindow* owner, std::size_t unsaved, std::function<void(CloseAnswer)> answered);

void report_save_failure(GtkWindow* owner, const std::string& error);

}  // namespace tabulon::shell::desktop
