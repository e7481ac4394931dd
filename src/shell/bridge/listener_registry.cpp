#include "shell/bridge/listener_registry.h"

#include <algorithm>

namespace tabulon::shell::bridge {

void ListenerRegistry::listen(PageId page, std::string_view event, std::uint32_t handler) {
  std::lock_guard lock(mutex_);
  auto& events = listeners_[page];
  auto it = events.find(event);
  if (it == events.end()) it = events.emplace(std::string(event), std::vector<std::uint32_t>{}).first;
  if (std::find(it->second.begin(), it->second.end(), handler) == it->second.end()) it->second.push_back(handler);
}

void ListenerRegistry::unlisten(PageId page, std::string_view event, std::uint32_t handler) {
  std::lock_guard lock(mutex_);
  const auto page_it = listeners_.find(page);
  if (page_it == listeners_.end()) return;
  const auto it = page_it->second.find(event);
  if (it == page_it->second.end()) return;
  std::erase(it->second, handler);
  if (it->second.empty()) page_it->second.erase(it);
}

void ListenerRegistry::forget_page(PageId page) {
  std::lock_guard lock(mutex_);
  listeners_.erase(page);
}

std::vector<std::uint32_t> ListenerRegistry::handlers(PageId page, std::string_view event) const {
  std::lock_guard lock(mutex_);
  const auto page_it = listeners_.find(page);
  if (page_it == listeners_.end()) return {};
  const auto it = page_it->second.find(event);
  if (it == page_it->second.end()) return {};
  return it->second;
}

}  // namespace tabulon::shell::bridge
