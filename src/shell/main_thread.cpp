/*
 * Keeps a first-in, first-out queue that other threads fill and a GLib idle callback empties on
 * the main loop. One mutex guards all the state, and callbacks run with it released. Posting works
 * only between attach and detach.
 */
#include "shell/main_thread.h"

#include <glib.h>

#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tabulon::shell::main_thread {
namespace {

std::mutex g_mutex;
std::deque<std::function<void()>> g_queue;
bool g_attached = false;
// True from adding the idle source until run_queue finds the queue empty, so at most one source
// serves it.
bool g_scheduled = false;
std::thread::id g_main_id;
std::vector<std::weak_ptr<std::function<void()>>> g_at_loop_end;

gboolean run_queue(gpointer) {
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(g_mutex);
      if (g_queue.empty()) {
        // Cleared under the same lock as the empty check: a later post then adds a new source
        // instead of leaving its work stranded.
        g_scheduled = false;
        return G_SOURCE_REMOVE;
      }
      work = std::move(g_queue.front());
      g_queue.pop_front();
    }
    // Run unlocked, because work may itself call post or is_main, which take this non-recursive
    // mutex.
    work();
  }
}

}  // namespace

void attach() {
  std::lock_guard lock(g_mutex);
  g_main_id = std::this_thread::get_id();
  g_attached = true;
}

void detach() {
  std::deque<std::function<void()>> dropped;
  std::vector<std::weak_ptr<std::function<void()>>> at_end;
  {
    std::lock_guard lock(g_mutex);
    g_attached = false;
    dropped.swap(g_queue);
    at_end.swap(g_at_loop_end);
  }
  // Outside the lock: a dropped call's waiter wakes up here, and so does whatever the loop's end
  // lets go.
  dropped.clear();
  for (const auto& registered : at_end) {
    // The locked pointer keeps the callback alive while it runs; a registration already released
    // is skipped.
    if (const auto on_end = registered.lock()) (*on_end)();
  }
}

bool is_main() {
  std::lock_guard lock(g_mutex);
  return g_attached && std::this_thread::get_id() == g_main_id;
}

std::shared_ptr<void> at_loop_end(std::function<void()> on_end) {
  auto registration = std::make_shared<std::function<void()>>(std::move(on_end));
  std::lock_guard lock(g_mutex);
  // Clears out cancelled registrations, which would otherwise pile up until detach.
  std::erase_if(g_at_loop_end, [](const auto& r) { return r.expired(); });
  g_at_loop_end.push_back(registration);
  return registration;
}

bool post(std::function<void()> work) {
  std::lock_guard lock(g_mutex);
  if (!g_attached) return false;
  g_queue.push_back(std::move(work));
  if (!g_scheduled) {
    g_scheduled = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, run_queue, nullptr, nullptr);
  }
  return true;
}

}  // namespace tabulon::shell::main_thread
