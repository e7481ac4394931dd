// Event delivery over the program's pages: each event goes to every open page (in the order the
// pages were opened) that has listeners for its name, one message per listener, each message
// sharing the one payload text. Deliveries of concurrent emits never interleave, so every page
// sees them in emit order; a state event may be replaced on its way by a newer one (PageOutboxes).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "messages/event_host.h"
#include "shell/bridge/listener_registry.h"
#include "shell/bridge/page_outbox.h"

namespace tabulon::shell::bridge {

// The pages as the event host sees them; the desktop shell implements it on its web views.
class PageSink {
 public:
  virtual ~PageSink() = default;
  // The open pages, in a stable order.
  virtual std::vector<PageId> open_pages() const = 0;
  // Hands one back-end message to the page, in order with the earlier ones. Fails when it can no
  // longer be delivered (the event loop has ended).
  virtual base::Expected<void, std::string> send(PageId page, OutgoingMessage message) = 0;
  // A whole message that must arrive: a reply or a channel's message, holding `held` until the page
  // has taken it.
  base::Expected<void, std::string> send_text(PageId page, std::string text, Place held = nullptr) {
    return send(page, OutgoingMessage{std::move(text), nullptr, {}, std::move(held)});
  }
  // The shell's own refusal of the call `id`, answered with `value_json`.
  base::Expected<void, std::string> send_refusal(PageId page, std::uint32_t id, std::string value_json) {
    return send(page, refusal(id, std::move(value_json)));
  }
};

class PageEventHost : public EventHost {
 public:
  PageEventHost(std::shared_ptr<ListenerRegistry> listeners, std::shared_ptr<PageSink> pages)
      : listeners_(std::move(listeners)), pages_(std::move(pages)) {}

  base::Expected<void, std::string> deliver_to_pages(std::string_view name, std::string_view json) override;
  base::Expected<void, std::string> deliver_shared_to_pages(std::string_view name, const SharedJson& json) override;
  // The same, each delivery holding `held` until its page has taken it (an event a page emitted).
  base::Expected<void, std::string> deliver_held(std::string_view name, const SharedJson& json, const Place& held);
  // The back end registers no listeners of its own.

 private:
  std::shared_ptr<ListenerRegistry> listeners_;
  std::shared_ptr<PageSink> pages_;
  std::mutex delivery_mutex_;
};

}  // namespace tabulon::shell::bridge
