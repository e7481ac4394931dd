/*
 * Prints the message first, then leaves through end_process, which drains the log and never
 * returns.
 */
#include "shell/fatal.h"

#include <unistd.h>

#include <cstdio>

#include "messages/events.h"
#include "shell/process_exit.h"

namespace tabulon::shell {

void fatal(std::string_view message) {
  // The precision bounds the print, since a string_view need not end in a null.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  end_process(messages::kFatalExitCode);
}

void hand_fatal_path_down() { messages::set_fatal_end(&fatal); }

}  // namespace tabulon::shell
