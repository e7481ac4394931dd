// The native file dialogs (GtkFileChooserNative), shown on the main thread for a worker that
// waits for the operator's answer. Without a portal GTK shows its own dialog instead.
#pragma once

#include "platform/file_dialogs.h"

namespace tabulon::shell::desktop {

class GtkFileDialogs : public platform::FileDialogs {
 public:
  platform::FileDialogResult save_file(const platform::FileDialogOptions& options) override;
  platform::FileDialogResult open_file(const platform::FileDialogOptions& options) override;
};

}  // namespace tabulon::shell::desktop
