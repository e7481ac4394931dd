// Native open and save dialogs for the commands that read or write a file the operator chooses.
// A call blocks its (worker) thread until the operator answers; the dialog itself runs on the
// desktop shell's main thread. Never call it while holding the model lock.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tabulon::platform {

struct FileFilter {
  std::string name;                     // "ORVEK 2D Calibration File"
  std::vector<std::string> extensions;  // without the dot: "orvekc2d"
};

struct FileDialogOptions {
  std::string title;
  std::string default_name;  // save dialogs only
  std::filesystem::path start_folder;  // empty: the dialog's own choice
  std::string owner_window;  // the label of the window it belongs to; empty or unknown: none
  std::vector<FileFilter> filters;
};

struct FileDialogResult {
  enum class Kind { Cancelled, LocalFile, NotLocal };
  Kind kind = Kind::Cancelled;
  std::filesystem::path path;  // for LocalFile
};

class FileDialogs {
 public:
  FileDialogs() = default;
  FileDialogs(const FileDialogs&) = delete;
  FileDialogs& operator=(const FileDialogs&) = delete;
  FileDialogs(FileDialogs&&) = delete;
  FileDialogs& operator=(FileDialogs&&) = delete;
  virtual ~FileDialogs() = default;
  virtual FileDialogResult save_file(const FileDialogOptions& options) = 0;
  virtual FileDialogResult open_file(const FileDialogOptions& options) = 0;
};

}  // namespace tabulon::platform
