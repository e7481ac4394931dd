// What the back end's layers get from the desktop shell: the application's managed state and the
// delivery of events to the pages, handed to every emit.
#pragma once

#include <memory>

#include "base/managed_state.h"
#include "messages/event_host.h"

namespace tabulon {

// The application handle the layers pass around: managed state and the pages' event host.
struct AppHandle {
  std::shared_ptr<base::ManagedState> state = std::make_shared<base::ManagedState>();
  std::shared_ptr<EventHost> events;
};

}  // namespace tabulon
