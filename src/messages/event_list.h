// The program's 19 event bindings, in registration order; run hands them to the typed layer and
// the set-up step mounts the registry from them.
#pragma once

#include "messages/events.h"

namespace tabulon::messages {

// Built once; the same list every time.
const EventList& event_list();

}  // namespace tabulon::messages
