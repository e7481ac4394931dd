#include "shell/desktop/gtk_file_dialogs.h"

#include <gtk/gtk.h>

#include <future>
#include <memory>

#include "platform/log/log.h"
#include "shell/desktop/gobject_ptr.h"
#include "shell/log_targets.h"
#include "shell/main_thread.h"

namespace tabulon::shell::desktop {
namespace {

using platform::FileDialogResult;

// One dialog asked for by a waiting worker. The main thread owns it: the posted call until the
// dialog is shown, then the open dialog itself (`open`) until it answers or the event loop ends.
// When the last owner lets go without an answer (a dropped post, an ended loop), the promise
// breaks, so the worker always wakes up.
struct Pending {
  std::promise<FileDialogResult> answer;
  GObjectPtr<GtkFileChooserNative> dialog;
  std::shared_ptr<Pending> open;          // set while the dialog is shown
  std::shared_ptr<void> closes_at_end;    // closes the dialog when the event loop ends

  Pending() = default;
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;
  ~Pending() {
    if (!dialog) return;
    g_signal_handlers_disconnect_by_data(dialog.get(), this);
    // Still shown: closed unanswered, as at the loop's end. An answered dialog has hidden itself.
    GtkNativeDialog* native = GTK_NATIVE_DIALOG(dialog.get());
    if (gtk_native_dialog_get_visible(native)) gtk_native_dialog_destroy(native);
  }
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  const std::shared_ptr<Pending> pending = std::move(static_cast<Pending*>(data)->open);
  FileDialogResult result;
  if (response == GTK_RESPONSE_ACCEPT) {
    g_autoptr(GFile) file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
    g_autofree char* path = file != nullptr ? g_file_get_path(file) : nullptr;
    if (path != nullptr) {
      result = {FileDialogResult::Kind::LocalFile, std::filesystem::path(path)};
    } else {
      result.kind = FileDialogResult::Kind::NotLocal;
    }
  }
  pending->answer.set_value(std::move(result));
}

}  // namespace

FileDialogResult GtkFileDialogs::run_dialog(GtkFileChooserAction action, const platform::FileDialogOptions& options) {
  if (main_thread::is_main()) {
    log::error(kShellTarget, "a file dialog was asked for on the main thread; it would never be answered");
    return {};
  }
  auto pending = std::make_shared<Pending>();
  auto future = pending->answer.get_future();
  const bool posted = main_thread::post([this, action, options, pending = std::move(pending)]() {
    const bool saving = action == GTK_FILE_CHOOSER_ACTION_SAVE;
    GtkWindow* owner = options.owner_window.empty() || !find_window_ ? nullptr : find_window_(options.owner_window);
    pending->dialog.reset(gtk_file_chooser_native_new(options.title.c_str(), owner, action,
                                                      saving ? "_Save" : "_Open", "_Cancel"));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(pending->dialog.get());
    if (saving) {
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      if (!options.default_name.empty()) gtk_file_chooser_set_current_name(chooser, options.default_name.c_str());
    }
    if (!options.start_folder.empty()) {
      gtk_file_chooser_set_current_folder(chooser, options.start_folder.c_str());
    }
    for (const platform::FileFilter& f : options.filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.name.c_str());
      for (const std::string& extension : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
      gtk_file_chooser_add_filter(chooser, filter);
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(pending->dialog.get()), TRUE);
    g_signal_connect(pending->dialog.get(), "response", G_CALLBACK(on_response), pending.get());
    pending->open = pending;
    pending->closes_at_end = main_thread::at_loop_end([weak = std::weak_ptr<Pending>(pending)] {
      if (const auto open = weak.lock()) open->open.reset();
    });
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(pending->dialog.get()));
  });
  if (!posted) return {};
  try {
    return future.get();
  } catch (const std::future_error&) {
    return {};  // the dialog was dropped unanswered: the event loop ended before or while it was open
  }
}

FileDialogResult GtkFileDialogs::save_file(const platform::FileDialogOptions& options) {
  return run_dialog(GTK_FILE_CHOOSER_ACTION_SAVE, options);
}

FileDialogResult GtkFileDialogs::open_file(const platform::FileDialogOptions& options) {
  return run_dialog(GTK_FILE_CHOOSER_ACTION_OPEN, options);
}

}  // namespace tabulon::shell::desktop
