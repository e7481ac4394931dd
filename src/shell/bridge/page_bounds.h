// What one page may hold in the shell at once, in one place: every bound a page meets on the
// bridge (docs/page-bridge.md, "Bounds"). Each is a count and a size, both far above what the
// program's own pages use (the main page: 18 listeners and some 20 calls waiting at its load; the
// splash page: one of each), so that only a page gone wrong meets them. Beyond a bound, what the
// page asked for is refused at once.
#pragma once

#include <chrono>
#include <cstddef>

#include "platform/log/repeat_limit.h"

namespace tabulon::shell::bridge {

struct Bound {
  std::size_t count = 0;
  std::size_t bytes = 0;
};

// A page's calls (its invokes, and the listens that ask for an answer), each from the moment the
// page posts it until the page has taken the batch that holds its answer, sized by the posted text.
inline constexpr Bound kWaitingCalls{256, std::size_t{64} << 20};
// A page's listeners, each sized by its event name.
inline constexpr Bound kListeners{256, std::size_t{64} << 10};
// The events a page emitted that some page has not taken yet, sized by their payloads.
inline constexpr Bound kWaitingEmits{256, std::size_t{64} << 20};

// The log's records of the messages a page may not post, each kind on its own: the first ten of an
// interval of ten seconds, then one line with the count of the others.
inline constexpr log::RepeatLimit::Settings kRefusedMessageLogLimit{10, std::chrono::seconds(10)};

}  // namespace tabulon::shell::bridge
