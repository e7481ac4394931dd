/*
 * Sends an event to its listeners on the open pages. The three delivery methods form a chain
 * ending in deliver_held: plain text is first wrapped for sharing, and shared text goes on with an
 * empty place.
 */
#include "shell/bridge/page_event_host.h"

#include "messages/event_list.h"
#include "shell/bridge/page_messages.h"

namespace tabulon::shell::bridge {

base::Expected<void, std::string> PageEventHost::deliver_to_pages(std::string_view name, std::string_view json) {
  return deliver_shared_to_pages(name, shared_json(std::string(json)));
}

base::Expected<void, std::string> PageEventHost::deliver_shared_to_pages(std::string_view name,
                                                                         const SharedJson& json) {
  return deliver_held(name, json, nullptr);
}

base::Expected<void, std::string> PageEventHost::deliver_held(std::string_view name, const SharedJson& json,
                                                              const Place& held) {
  const bool replaces = messages::newest_replaces_waiting(name);
  // Held across both loops; locking for each send alone would let two emits reach pages in
  // different orders.
  std::lock_guard lock(delivery_mutex_);
  for (const PageId page : pages_->open_pages()) {
    for (const std::uint32_t handler : listeners_->handlers(page, name)) {
      auto sent = pages_->send(
          page, {event_head(handler, name), json, replaces ? listener_key(handler, name) : std::string(), held});
      // The first failure ends the delivery: later listeners and pages get nothing, while earlier
      // sends are not taken back.
      if (!sent) return sent;
    }
  }
  return {};
}

}  // namespace tabulon::shell::bridge
