/*
 * Passes the first answer to the sink and drops later ones.
 */
#include "commands/invoke_call.h"

namespace tabulon::commands {

void Responder::answer(Reply reply) {
  if (answered_) return;
  answered_ = true;
  if (sink_) sink_(std::move(reply));
}

}  // namespace tabulon::commands
