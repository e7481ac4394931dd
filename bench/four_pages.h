// Four listening pages for the event benchmarks. Like the real host, each page gets the text put
// into its outgoing message once; the buffers are reused, so steady state allocates nothing per page.
#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "messages/event_list.h"
#include "messages/events.h"

namespace tabulon::bench {

class FourPages : public EventHost {
 public:
  wire::Expected<void, std::string> deliver_to_pages(std::string_view, std::string_view json) override {
    for (std::string& outgoing : pages_) {
      outgoing.assign(json);
      benchmark::DoNotOptimize(outgoing.data());
    }
    return {};
  }
  wire::Expected<void, std::string> deliver_to_backend(std::string_view, std::string_view) override { return {}; }

 private:
  std::array<std::string, 4> pages_;
};

// An application whose events reach four pages, with every event registered.
inline AppHandle four_pages() {
  AppHandle app;
  app.events = std::make_shared<FourPages>();
  messages::mount_event_registry(*app.state, messages::event_list());
  return app;
}

}  // namespace tabulon::bench
