// The native file dialogs' wait: a worker that asked for a dialog always gets an answer, also when
// the main thread drops the request or the event loop ends with the dialog open.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "shell/desktop/gtk_file_dialogs.h"
#include "shell/main_thread.h"

namespace tabulon::shell::desktop {
namespace {

using namespace std::chrono_literals;
using platform::FileDialogResult;

// Generous: only a hang takes this long.
constexpr auto kDialogAnswerWait = 60s;

// A worker asking for an open dialog; its answer arrives on `answer`. Detached, so that a worker
// that never wakes fails its test instead of hanging the program.
std::future<FileDialogResult> ask_from_a_worker(const std::shared_ptr<GtkFileDialogs>& dialogs) {
  auto promise = std::make_shared<std::promise<FileDialogResult>>();
  std::future<FileDialogResult> answer = promise->get_future();
  std::thread([dialogs, promise] {
    promise->set_value(dialogs->open_file({"Open", "", {}, "", {}}));
  }).detach();
  return answer;
}

// Runs the main context's work until `done` holds, up to the wait.
template <class Done>
bool iterate_until(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + kDialogAnswerWait;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
  }
  return true;
}

void drain_main_context() {
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

bool a_file_dialog_is_shown() {
  GList* windows = gtk_window_list_toplevels();
  bool shown = false;
  for (GList* w = windows; w != nullptr; w = w->next) {
    shown = shown || (GTK_IS_FILE_CHOOSER(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)));
  }
  g_list_free(windows);
  return shown;
}

TEST(GtkFileDialogs, ARequestTheMainThreadDropsIsAnsweredAsCancelled) {
  auto dialogs = std::make_shared<GtkFileDialogs>(nullptr);
  main_thread::attach();
  std::future<FileDialogResult> answer = ask_from_a_worker(dialogs);
  // The request is queued for the main thread, which ends its loop before running it.
  ASSERT_TRUE(iterate_until([] { return g_main_context_pending(nullptr); }));
  main_thread::detach();
  ASSERT_EQ(answer.wait_for(kDialogAnswerWait), std::future_status::ready) << "the worker was never answered";
  EXPECT_EQ(answer.get().kind, FileDialogResult::Kind::Cancelled);
  drain_main_context();
}

TEST(GtkFileDialogs, ADialogOpenWhenTheLoopEndsIsClosedAndAnsweredAsCancelled) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display to show a dialog on";
  auto dialogs = std::make_shared<GtkFileDialogs>(nullptr);
  main_thread::attach();
  std::future<FileDialogResult> answer = ask_from_a_worker(dialogs);
  ASSERT_TRUE(iterate_until(a_file_dialog_is_shown));
  main_thread::detach();
  ASSERT_EQ(answer.wait_for(kDialogAnswerWait), std::future_status::ready) << "the worker was never answered";
  EXPECT_EQ(answer.get().kind, FileDialogResult::Kind::Cancelled);
  drain_main_context();
  EXPECT_FALSE(a_file_dialog_is_shown());
}

}  // namespace
}  // namespace tabulon::shell::desktop
