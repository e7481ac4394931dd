// The program's assembly: the typed command and event layer, the context, the desktop shell with
// its single instance, dialogs and dispatcher, the managed state, the set-up step, and the event
// loop on the main thread.
#pragma once

#include <string>

#include "base/expected.h"
#include "shell/desktop/desktop.h"

namespace tabulon::shell {

// A start that finds the data folder locked by another program, outside this desktop session (or
// in none): sysexits' EX_TEMPFAIL, for it may succeed once that program has ended.
inline constexpr int kDataFolderInUseExitCode = 75;

// The error run returns when the application cannot be built or run.
struct UnhandledFrameworkError {
  std::string inner_debug;  // the framework error's debug form
  // "UnhandledFrameworkError(<inner>)".
  std::string debug() const { return "UnhandledFrameworkError(" + inner_debug + ")"; }
};

// Returns the exit code the application asked for, or the failure to build it.
base::Expected<int, UnhandledFrameworkError> run();

// The set-up step: file logging, in place before any message from a page is handled.
void setup_app(desktop::Desktop& desktop);

// In the running instance, for a later launch: gives the focus to "main", else "splashscreen".
void on_second_instance(desktop::Desktop& desktop, std::vector<std::string> arguments, std::string cwd);

// main(): runs the application and ends the process with its exit code; "Error: " and the
// error's debug form go to standard error, with exit code 1, when it cannot be built.
int main_entry();

}  // namespace tabulon::shell
