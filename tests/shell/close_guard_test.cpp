// Closing the main window with recorded measurements not saved: when the question is asked, what
// each answer does, and how the save it starts ends it.
#include "shell/close_guard.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tabulon::shell {
namespace {

// The window's side: what the guard made it do, in order.
struct Window {
  std::size_t unsaved = 0;
  std::vector<std::string> did;
  // The hooks capture this, so a Window has to stay where it was built: in a copy they would still
  // write to the original. The count is read through its hook at the time of asking, which lets a
  // case change unsaved between two steps.
  CloseGuard guard{CloseGuard::Hooks{
      [this] { return unsaved; },
      [this](std::size_t count) { did.push_back("ask " + std::to_string(count)); },
      [this] { did.push_back("save"); },
      [this] { did.push_back("close"); },
      [this](const std::string& error) { did.push_back("report " + error); },
  }};

  // A close from the window manager: "closes" when it is let through at once.
  void close() {
    // True lets the window manager's close go ahead and is noted as "closes". The hook's "close"
    // is a different event: the guard itself ends the window later, after an answer or a finished
    // save.
    if (guard.close_requested()) did.push_back("closes");
  }
};

const SaveOutcome kSaved{SaveOutcome::Kind::Saved, {}};
const SaveOutcome kCancelled{SaveOutcome::Kind::Cancelled, {}};
const SaveOutcome kFailed{SaveOutcome::Kind::Failed, "No space left on device"};

struct Case {
  const char* name;
  std::size_t unsaved;
  std::function<void(Window&)> steps;
  std::vector<std::string> did;
};

TEST(CloseGuard, AsksOnlyWithRecordsToSaveAndEachAnswerDoesWhatItSays) {
  const std::vector<Case> cases = {
      {"nothing to save: closes at once, unasked", 0, [](Window& w) { w.close(); }, {"closes"}},
      {"records to save: asks, once however often the close comes", 2,
       [](Window& w) {
         w.close();
         // Comes while the question is still open, so it is refused without a second "ask 2".
         w.close();
       },
       {"ask 2"}},
      {"go back keeps the window, and the next close asks again", 2,
       [](Window& w) {
         w.close();
         w.guard.answered(CloseAnswer::GoBack);
         w.close();
       },
       {"ask 2", "ask 2"}},
      {"discard closes without saving", 2,
       [](Window& w) {
         w.close();
         w.guard.answered(CloseAnswer::Discard);
       },
       {"ask 2", "close"}},
      {"save, then the file is written: closes", 2,
       [](Window& w) {
         w.close();
         w.guard.answered(CloseAnswer::Save);
         w.close();  // while the save dialog is open: nothing more
         // Set before the outcome is reported, because the guard counts again on Saved: 0 closes
         // the window, while the 1 left in the next case brings "ask 1" instead.
         w.unsaved = 0;
         w.guard.saved(kSaved);
       },
       {"ask 2", "save", "close"}},
      {"save, then a record was taken meanwhile: asks again", 2,
       [](Window& w) {
         w.close();
         w.guard.answered(CloseAnswer::Save);
         w.unsaved = 1;
         w.guard.saved(kSaved);
       },
       {"ask 2", "save", "ask 1"}},
      {"save cancelled: back to the window", 2,
       [](Window& w) {
         w.close();
         w.guard.answered(CloseAnswer::Save);
         w.guard.saved(kCancelled);
         // The cancelled save ended the whole attempt, so this close starts from the beginning and
         // asks with the count, still 2.
         w.close();
       },
       {"ask 2", "save", "ask 2"}},
      {"save failed: says why and goes back", 2,
       [](Window& w) {
         w.close();
         w.guard.answered(CloseAnswer::Save);
         w.guard.saved(kFailed);
       },
       {"ask 2", "save", "report No space left on device"}},
      {"answers and outcomes nobody waits for change nothing", 2,
       [](Window& w) {
         // No close has been requested yet, so neither this answer nor the Saved after it may
         // close the window.
         w.guard.answered(CloseAnswer::Discard);
         w.guard.saved(kSaved);
         w.close();
         // Now the question is open but no save was started, so the outcome is dropped. GoBack
         // then ends the question, and the Discard after it comes too late to close anything.
         w.guard.saved(kSaved);
         w.guard.answered(CloseAnswer::GoBack);
         w.guard.answered(CloseAnswer::Discard);
       },
       {"ask 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window window;
    window.unsaved = c.unsaved;
    c.steps(window);
    // Compares the whole list in order, so a surplus hook call fails a case just as a missing one
    // does.
    EXPECT_EQ(window.did, c.did);
  }
}

// A successful reply holding a path means saved, and one holding null means the user cancelled.
// For a failed reply, a JSON string is unquoted to its text, and anything else, other JSON or no
// JSON at all, is passed on as it came.
TEST(CloseGuard, TheSaveOutcomeIsReadFromTheCommandsReply) {
  struct ReplyCase {
    commands::Reply reply;
    SaveOutcome::Kind kind;
    std::string error;
  };
  const std::vector<ReplyCase> cases = {
      {{true, R"("/home/ann/Documents/Teravane X-Y/Free Measurements.csv")"}, SaveOutcome::Kind::Saved, ""},
      {{true, "null"}, SaveOutcome::Kind::Cancelled, ""},
      {{false, R"("Current user does not have sufficient role to perform this operation")"}, SaveOutcome::Kind::Failed,
       "Current user does not have sufficient role to perform this operation"},
      {{false, R"({"kind":"other"})"}, SaveOutcome::Kind::Failed, R"({"kind":"other"})"},
      {{false, "not JSON"}, SaveOutcome::Kind::Failed, "not JSON"},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.reply.json);
    const SaveOutcome outcome = save_outcome(c.reply);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.error, c.error);
  }
}

}  // namespace
}  // namespace tabulon::shell
