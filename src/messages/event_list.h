// The program's 19 events in registration order, the order the pages' bindings list them in; each
// payload type names its event and kind beside it (bound_event). The pages' bindings are generated
// from this list, kinds included.
#pragma once

#include <span>
#include <string_view>

#include "messages/events.h"

namespace tabulon::messages {

// Built once; the same list every time.
const EventList& event_list();

// Whether the event list binds `name` as a state event (EventKind::State): its payload is the whole
// current state of something, so that a newer one makes an older one stale. The others report
// something that happened, or are acted on by the page as they come (each payload type says why).
// Names the program does not emit are not state events.
bool is_state_event(std::string_view name);

// Whether a newer delivery of an event to a listener makes a waiting older one needless, so that the
// page may get only the newest: every state event, and "hardware-error", a fault and no state, but
// one the page shows only the latest of (its toast replaces the one before), so that the faults of
// a device flooding the program collapse into the newest instead of a queue of toasts nobody would
// see. Every other event is never dropped or merged.
bool newest_replaces_waiting(std::string_view name);

// What a list of events must be to build: no name twice, each one legal.
constexpr bool are_distinct_legal_names(std::span<const BoundEvent> events) {
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (!is_legal_event_name(events[i].name)) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (events[j].name == events[i].name) return false;
    }
  }
  return true;
}

}  // namespace tabulon::messages
