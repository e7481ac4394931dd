#include "shell/process_exit.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace tabulon::shell {
namespace {

std::mutex g_mutex;
std::shared_ptr<const log::LogWriterGuard> g_guard;

}  // namespace

void set_log_writer_to_drain(std::shared_ptr<const log::LogWriterGuard> guard) {
  std::lock_guard lock(g_mutex);
  g_guard = std::move(guard);
}

void drain_log() {
  std::shared_ptr<const log::LogWriterGuard> guard;
  {
    std::lock_guard lock(g_mutex);
    guard = g_guard;
  }
  if (guard) guard->drain(kExitLogDrainBound);
}

void end_process(int code) {
  drain_log();
  std::fflush(stdout);
  std::fflush(stderr);
  // Worker threads may be blocked in a device read or a timer; nothing waits for them.
  _exit(code);
}

}  // namespace tabulon::shell
