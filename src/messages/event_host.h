// What the emit path hands an event to: the desktop shell implements EventHost on its web views;
// tests hand in fakes. An event's payload travels as a SharedJson.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "base/shared_text.h"

namespace tabulon {

// An event's payload text, written once and shared, never changed, by everything it goes to. Most
// are one piece; a payload that repeats most of an earlier one shares its pieces with it.
using SharedJson = std::shared_ptr<const base::SharedText>;

inline SharedJson shared_json(std::string text) { return std::make_shared<const base::SharedText>(std::move(text)); }

// Delivery of one event to the pages; nothing inside the back end listens to events.
class EventHost {
 public:
  virtual ~EventHost() = default;

  // For each open page, in a stable order, hands `json` to the page's listeners for `name`; a page
  // without such a listener is skipped. Deliveries of concurrent calls never interleave. Stops at
  // the first failure and returns its cause.
  virtual base::Expected<void, std::string> deliver_to_pages(std::string_view name, std::string_view json) = 0;
  // The same for a shared text, which a host may keep for its pages instead of copying it.
  virtual base::Expected<void, std::string> deliver_shared_to_pages(std::string_view name, const SharedJson& json) {
    return deliver_to_pages(name, json->joined());
  }
};

}  // namespace tabulon
