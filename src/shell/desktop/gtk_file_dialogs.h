// The native file dialogs (GtkFileChooserNative), shown on the main thread for a worker that
// waits for the operator's answer. Without a portal GTK shows its own dialog instead. A dialog is
// modal for the window it belongs to, which stays behind it.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string_view>

#include "platform/file_dialogs.h"

namespace tabulon::shell::desktop {

class GtkFileDialogs : public platform::FileDialogs {
 public:
  // Main thread: the window of a label, or null when there is none (the dialog then has no owner).
  using FindWindow = std::function<GtkWindow*(std::string_view label)>;

  explicit GtkFileDialogs(FindWindow find_window) : find_window_(std::move(find_window)) {}

  platform::FileDialogResult save_file(const platform::FileDialogOptions& options) override;
  platform::FileDialogResult open_file(const platform::FileDialogOptions& options) override;

 private:
  platform::FileDialogResult run_dialog(GtkFileChooserAction action, const platform::FileDialogOptions& options);

  FindWindow find_window_;
};

}  // namespace tabulon::shell::desktop
