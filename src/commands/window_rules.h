// The commands that only one window may call, and the refusal each gives to any other. The command
// task makes this check first, before the access table's role check and before the body: a call
// from the wrong window is told so, whoever is logged in.
#pragma once

#include <array>
#include <string_view>

#include "commands/command_error.h"

namespace tabulon::commands {

struct WindowRule {
  std::string_view command;
  std::string_view window;  // the label of the one window that may call it
  FixedText refusal;        // the text the IncorrectWindow error carries
};

inline constexpr std::array kWindowRules = {
    WindowRule{"export_gage_calibration", "main", "export_gage_calibration can only be called via the 'main' window"},
    WindowRule{"import_gage_calibration", "main", "import_gage_calibration can only be called via the 'main' window"},
    WindowRule{"record_measurements_to_csv", "main",
               "record_measurements_to_csv can only be called via the 'main' window"},
};

// The rule of `command`, or none when any window may call it.
constexpr const WindowRule* window_rule_of(std::string_view command) {
  for (const WindowRule& rule : kWindowRules) {
    if (rule.command == command) return &rule;
  }
  return nullptr;
}

}  // namespace tabulon::commands
