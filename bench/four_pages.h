// Four listening pages for the event benchmarks. Like the real host, each page's outgoing message
// gets its own small envelope and keeps the one shared payload text, which is never copied per page.
#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "messages/events.h"

namespace tabulon::bench {

class FourPages : public EventHost {
 public:
  base::Expected<void, std::string> deliver_to_pages(std::string_view name, std::string_view json) override {
    return deliver_shared_to_pages(name, shared_json(std::string(json)));
  }
  base::Expected<void, std::string> deliver_shared_to_pages(std::string_view name, const SharedJson& json) override {
    for (Outgoing& outgoing : pages_) {
      outgoing.envelope.assign(R"({"kind":"event","handler":1,"event":")").append(name).append("\"}");
      outgoing.payload = json;
      benchmark::DoNotOptimize(outgoing.envelope.data());
    }
    return {};
  }

 private:
  struct Outgoing {
    std::string envelope;
    SharedJson payload;
  };
  std::array<Outgoing, 4> pages_;
};

// An application whose events reach four pages.
inline AppHandle four_pages() {
  AppHandle app;
  app.events = std::make_shared<FourPages>();
  return app;
}

}  // namespace tabulon::bench
