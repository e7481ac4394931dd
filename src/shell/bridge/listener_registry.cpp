/*
 * Keeps, for each page, a map from event name to handler numbers, with a running count and byte
 * total checked against kListeners. A change to a list and to its totals belongs under one hold of
 * the mutex, or the bound drifts from what is stored. Lookups return copies, so callers use them
 * without the lock.
 */
#include "shell/bridge/listener_registry.h"

#include <algorithm>

namespace tabulon::shell::bridge {

bool ListenerRegistry::listen(PageId page, std::string_view event, std::uint32_t handler) {
  std::lock_guard lock(mutex_);
  PageListeners& listeners = listeners_[page];
  auto it = listeners.by_event.find(event);
  if (it != listeners.by_event.end() && std::find(it->second.begin(), it->second.end(), handler) != it->second.end()) {
    return true;
  }
  Bound& held = listeners.held;
  // held.bytes never exceeds the bound, so the subtraction cannot wrap: with 65530 of 65536 bytes
  // held, a 6-byte name fits and a 7-byte one is refused.
  if (held.count >= kListeners.count || event.size() > kListeners.bytes - held.bytes) {
    // The lookup by operator[] above may have just created the page's entry; a refusal removes it
    // again.
    if (listeners.by_event.empty()) listeners_.erase(page);
    return false;
  }
  if (it == listeners.by_event.end()) it = listeners.by_event.emplace(std::string(event), std::vector<std::uint32_t>{}).first;
  it->second.push_back(handler);
  ++held.count;
  held.bytes += event.size();
  return true;
}

void ListenerRegistry::unlisten(PageId page, std::string_view event, std::uint32_t handler) {
  std::lock_guard lock(mutex_);
  const auto page_it = listeners_.find(page);
  if (page_it == listeners_.end()) return;
  PageListeners& listeners = page_it->second;
  const auto it = listeners.by_event.find(event);
  if (it == listeners.by_event.end()) return;
  // At most one element goes, as listen stores no duplicates, so taking off one count and one name
  // length is exact.
  if (std::erase(it->second, handler) == 0) return;
  --listeners.held.count;
  listeners.held.bytes -= event.size();
  if (it->second.empty()) listeners.by_event.erase(it);
}

void ListenerRegistry::forget_page(PageId page) {
  std::lock_guard lock(mutex_);
  listeners_.erase(page);
}

std::vector<std::uint32_t> ListenerRegistry::handlers(PageId page, std::string_view event) const {
  std::lock_guard lock(mutex_);
  const auto page_it = listeners_.find(page);
  if (page_it == listeners_.end()) return {};
  const auto it = page_it->second.by_event.find(event);
  if (it == page_it->second.by_event.end()) return {};
  return it->second;
}

Bound ListenerRegistry::held(PageId page) const {
  std::lock_guard lock(mutex_);
  const auto it = listeners_.find(page);
  return it == listeners_.end() ? Bound{} : it->second.held;
}

}  // namespace tabulon::shell::bridge
