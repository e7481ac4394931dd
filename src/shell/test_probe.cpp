/*
 * Appends event lines to a log file once an environment variable has named a folder for it. One
 * mutex guards the folder and the open file, which configure_from_environment sets and the other
 * functions read. Until that call has run, record returns without writing, so it must come before
 * the first event worth keeping.
 */
#include "shell/test_probe.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace tabulon::shell::probe {
namespace {

std::mutex g_mutex;
std::optional<std::filesystem::path> g_folder;
std::FILE* g_file = nullptr;

}  // namespace

void configure_from_environment() {
  const char* value = std::getenv(std::string(kProbeVariable).c_str());
  if (value == nullptr || value[0] == '\0') return;
  std::lock_guard lock(g_mutex);
  g_folder = std::filesystem::path(value);
  std::error_code ec;
  std::filesystem::create_directories(*g_folder, ec);
  // Mode "a" keeps the lines of earlier runs, and "e" closes the descriptor on exec. If the open
  // fails, the pointer stays null and recording stays off, though folder() has a value.
  g_file = std::fopen((*g_folder / "probe.log").c_str(), "ae");
}

bool enabled() {
  std::lock_guard lock(g_mutex);
  return g_file != nullptr;
}

std::optional<std::filesystem::path> folder() {
  std::lock_guard lock(g_mutex);
  return g_folder;
}

void record(std::string_view kind, std::string_view label, std::string_view detail) {
  std::lock_guard lock(g_mutex);
  if (g_file == nullptr) return;
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  std::string line = std::to_string(micros) + " " + std::string(kind) + " " +
                     std::string(label.empty() ? "-" : label);
  if (!detail.empty()) {
    line += ' ';
    for (const char c : detail) line += (c == '\n' || c == '\r') ? ' ' : c;  // one record, one line
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), g_file);
  std::fflush(g_file);
}

}  // namespace tabulon::shell::probe
