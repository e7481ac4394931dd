// The program's 19 event bindings, in registration order; run hands them to the typed layer and
// the set-up step mounts the registry from them.
#pragma once

#include <string_view>

#include "messages/events.h"

namespace tabulon::messages {

// Built once; the same list every time.
const EventList& event_list();

// Whether an event's payload is the whole current state of something, so that a newer one makes an
// older one stale: a page that has not taken the older one yet may get only the newer. Every other
// event reports something that happened, or is acted on by the page as it comes, and is never
// dropped or merged: "splash-screen-status" (each step is shown in turn), "connected-device-changed"
// (a connect or a disconnect closes the device-fault toast; a connect forgets the fault),
// "users-list-updated" (the first administrator is logged in when it appears), "hardware-error"
// and "hardware-autoconfigure-message". Names the program does not emit are not state events.
bool is_state_event(std::string_view name);

}  // namespace tabulon::messages
