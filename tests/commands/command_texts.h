// What the command tests compare a body's result with: its error's display text, and the error
// texts several suites expect.
#pragma once

#include <string>

namespace tabulon::commands::testing {

// "<success>", or the display text the page would receive.
template <class Result>
std::string error_text(const Result& result) {
  return result ? "<success>" : result.error().display();
}

inline constexpr const char* kIncomplete =
    "Operation requires measurement data, but measurement data is not complete";
// As the page receives it: a JSON string.
inline constexpr const char* kInsufficientRoleJson =
    "\"Current user does not have sufficient role to perform this operation\"";

}  // namespace tabulon::commands::testing
