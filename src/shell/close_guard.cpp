#include "shell/close_guard.h"

#include "wire/json_reader.h"

namespace tabulon::shell {

SaveOutcome save_outcome(const commands::Reply& reply) {
  const wire::Json value = wire::Json::parse(reply.json, nullptr, false);
  if (reply.ok) {
    if (value.is_string()) return {SaveOutcome::Kind::Saved, {}};
    return {SaveOutcome::Kind::Cancelled, {}};
  }
  // Commands reject with their error text; anything else is shown as it came.
  return {SaveOutcome::Kind::Failed, value.is_string() ? value.get<std::string>() : reply.json};
}

std::string unsaved_measurements_text(std::size_t unsaved) {
  if (unsaved == 1) return "1 recorded measurement has not been saved to CSV. Closing without saving loses it.";
  return std::to_string(unsaved) + " recorded measurements have not been saved to CSV. Closing without saving loses them.";
}

bool CloseGuard::close_requested() {
  switch (state_) {
    case State::Closing: return true;
    case State::Asking:
    case State::Saving: return false;  // one question at a time; the open one still stands
    case State::Open: break;
  }
  const std::size_t unsaved = hooks_.unsaved ? hooks_.unsaved() : 0;
  if (unsaved == 0) {
    state_ = State::Closing;
    return true;
  }
  state_ = State::Asking;
  hooks_.ask(unsaved);
  return false;
}

void CloseGuard::answered(CloseAnswer answer) {
  if (state_ != State::Asking) return;
  switch (answer) {
    case CloseAnswer::GoBack: state_ = State::Open; return;
    case CloseAnswer::Discard:
      state_ = State::Closing;
      hooks_.close();
      return;
    case CloseAnswer::Save:
      state_ = State::Saving;
      hooks_.save();
      return;
  }
}

void CloseGuard::saved(const SaveOutcome& outcome) {
  if (state_ != State::Saving) return;
  state_ = State::Open;
  switch (outcome.kind) {
    case SaveOutcome::Kind::Cancelled: return;  // back to the window
    case SaveOutcome::Kind::Failed: hooks_.report(outcome.error); return;
    case SaveOutcome::Kind::Saved:
      // Asked again from the start: a record taken while the file was written still waits.
      if (close_requested()) hooks_.close();
      return;
  }
}

}  // namespace tabulon::shell
