#include "shell/bridge/page_event_host.h"

#include "shell/bridge/page_messages.h"

namespace tabulon::shell::bridge {

wire::Expected<void, std::string> PageEventHost::deliver_to_pages(std::string_view name, std::string_view json) {
  std::lock_guard lock(delivery_mutex_);
  for (const PageId page : pages_->open_pages()) {
    for (const std::uint32_t handler : listeners_->handlers(page, name)) {
      auto sent = pages_->send(page, event_message(handler, name, json));
      if (!sent) return sent;
    }
  }
  return {};
}

}  // namespace tabulon::shell::bridge
