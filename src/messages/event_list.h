// The program's 19 event bindings, in registration order, each with its kind; run hands them to the
// typed layer and the set-up step mounts the registry from them. The pages' bindings are generated
// from the same list, kinds included.
#pragma once

#include <string_view>

#include "messages/events.h"

namespace tabulon::messages {

// Built once; the same list every time.
const EventList& event_list();

// Whether the event list binds `name` as a state event (EventKind::State): its payload is the whole
// current state of something, so that a newer one makes an older one stale. The others report
// something that happened, or are acted on by the page as they come:
// "splash-screen-status" (each step is shown in turn), "connected-device-changed" (a connect or a
// disconnect closes the device-fault toast; a connect forgets the fault), "users-list-updated" (the
// first administrator is logged in when it appears), "hardware-error" and
// "hardware-autoconfigure-message". Names the program does not emit are not state events.
bool is_state_event(std::string_view name);

// Whether a newer delivery of an event to a listener makes a waiting older one needless, so that the
// page may get only the newest: every state event, and "hardware-error", a fault and no state, but
// one the page shows only the latest of (its toast replaces the one before), so that the faults of
// a device flooding the program collapse into the newest instead of a queue of toasts nobody would
// see. Every other event is never dropped or merged.
bool newest_replaces_waiting(std::string_view name);

}  // namespace tabulon::messages
