// A file chooser that answers from a script and remembers what it was asked, for the commands
// that show a native dialog.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/file_dialogs.h"

namespace tabulon::commands::testing {

class ScriptedFileDialogs : public platform::FileDialogs {
 public:
  using Answer = platform::FileDialogResult;

  void answer(Answer result) { answers_.push_back(std::move(result)); }
  void choose(const std::filesystem::path& path) { answer({Answer::Kind::LocalFile, path}); }
  void cancel() { answer({Answer::Kind::Cancelled, {}}); }
  void answer_not_local() { answer({Answer::Kind::NotLocal, {}}); }
  // Runs while the dialog is "open", before it answers.
  void while_open(std::function<void()> action) { while_open_ = std::move(action); }

  Answer save_file(const platform::FileDialogOptions& options) override { return ask(options, true); }
  Answer open_file(const platform::FileDialogOptions& options) override { return ask(options, false); }

  struct Asked {
    platform::FileDialogOptions options;
    bool save = false;
  };
  const std::vector<Asked>& asked() const { return asked_; }

 private:
  Answer ask(const platform::FileDialogOptions& options, bool save) {
    asked_.push_back({options, save});
    if (while_open_) while_open_();
    if (answers_.empty()) return {};
    Answer next = answers_.front();
    answers_.pop_front();
    return next;
  }

  std::deque<Answer> answers_;
  std::vector<Asked> asked_;
  std::function<void()> while_open_;
};

}  // namespace tabulon::commands::testing
