// What closing the main window does while recorded measurements wait to be saved: it asks first
// (save, discard or go back) and closes only on an answer that lets it. With nothing to save it
// closes at once, without asking. Knows no GTK: the question, the save and the close are handed
// in, so tests drive it with fakes. Main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "commands/invoke_call.h"

namespace tabulon::shell {

enum class CloseAnswer { Save, Discard, GoBack };

// How a save the question started ended.
struct SaveOutcome {
  enum class Kind { Saved, Cancelled, Failed };
  Kind kind = Kind::Cancelled;
  std::string error;  // Failed: why, as the operator reads it
};

// The outcome of "Save to CSV" from its reply: a path (saved), null (the dialog was cancelled) or a
// rejection, whose text is the error.
SaveOutcome save_outcome(const commands::Reply& reply);

// The question's texts: what it asks, and how many records it is about.
inline constexpr const char* kCloseQuestionTitle = "Unsaved Measurements";
inline constexpr const char* kCloseQuestion = "Save the recorded measurements before closing?";
std::string unsaved_measurements_text(std::size_t unsaved);

class CloseGuard {
 public:
  struct Hooks {
    std::function<std::size_t()> unsaved;                    // how many records are not saved
    std::function<void(std::size_t unsaved)> ask;            // shows the question; its answer comes to answered()
    std::function<void()> save;                              // starts the save; its outcome comes to saved()
    std::function<void()> close;                             // closes the window, without asking again
    std::function<void(const std::string& error)> report;   // shows why a save failed
  };

  explicit CloseGuard(Hooks hooks) : hooks_(std::move(hooks)) {}

  // The window is asked to close. True: it closes now. False: it stays open, and the question is
  // shown (or already was, or a save it started is under way).
  bool close_requested();
  void answered(CloseAnswer answer);
  void saved(const SaveOutcome& outcome);

 private:
  enum class State { Open, Asking, Saving, Closing };

  Hooks hooks_;
  State state_ = State::Open;
};

}  // namespace tabulon::shell
