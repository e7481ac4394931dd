#include "commands/window_rules.h"

#include "commands/command_table.h"

namespace tabulon::commands {
namespace {

// Checked when the program is built: each rule names a command of the table once, and its refusal
// is the command's name followed by the sentence that names the window.
constexpr bool refusal_names(const WindowRule& rule) {
  const std::string_view text = rule.refusal.view();
  constexpr std::string_view kMiddle = " can only be called via the '";
  constexpr std::string_view kEnd = "' window";
  return text.size() == rule.command.size() + kMiddle.size() + rule.window.size() + kEnd.size() &&
         text.starts_with(rule.command) && text.substr(rule.command.size(), kMiddle.size()) == kMiddle &&
         text.substr(rule.command.size() + kMiddle.size(), rule.window.size()) == rule.window && text.ends_with(kEnd);
}

constexpr bool rules_are_well_formed() {
  for (const WindowRule& rule : kWindowRules) {
    std::size_t named = 0;
    for (std::string_view name : kCommandNames) named += name == rule.command ? 1 : 0;
    std::size_t rules = 0;
    for (const WindowRule& other : kWindowRules) rules += other.command == rule.command ? 1 : 0;
    if (named != 1 || rules != 1 || !refusal_names(rule)) return false;
  }
  return true;
}
static_assert(rules_are_well_formed(), "every window rule names one command of the table and its refusal names both");

}  // namespace
}  // namespace tabulon::commands
