// A record of what the real windows and pages did, for the desktop tests only: switched on by
// TABULON_TEST_PROBE=<folder>, it appends one line per event to <folder>/probe.log, each
// "<microseconds since the epoch> <kind> <label> <detail>", and keeps the main window's snapshot
// as <folder>/main-window.png. Off, it costs one branch. Command arguments are never recorded.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tabulon::shell::probe {

inline constexpr std::string_view kProbeVariable = "TABULON_TEST_PROBE";

// Reads the setting once, at start.
void configure_from_environment();
bool enabled();
std::optional<std::filesystem::path> folder();

void record(std::string_view kind, std::string_view label, std::string_view detail = {});

}  // namespace tabulon::shell::probe
