// An event host with named pages, per-page listener sets and injectable delivery failures. Every
// delivery is appended to one journal, so tests see both what each page got and the overall order.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "messages/app_handle.h"
#include "messages/event_list.h"

namespace tabulon::testing {

struct Delivery {
  std::string receiver;  // the page's label
  std::string event;
  std::string json;

  bool operator==(const Delivery&) const = default;
};

class FakeEventHost : public EventHost {
 public:
  struct Page {
    std::string label;
    std::set<std::string> listens_to;
    std::optional<std::string> fails_with;  // delivery to this page fails with that cause
  };

  explicit FakeEventHost(std::vector<Page> pages) : pages_(std::move(pages)) {}

  base::Expected<void, std::string> deliver_to_pages(std::string_view name, std::string_view json) override {
    std::lock_guard lock(mutex_);
    for (const Page& page : pages_) {
      if (page.listens_to.count(std::string(name)) == 0) continue;
      if (page.fails_with) return base::unexpected(*page.fails_with);
      journal_.push_back({page.label, std::string(name), std::string(json)});
    }
    return {};
  }

  std::vector<Delivery> journal() const {
    std::lock_guard lock(mutex_);
    return journal_;
  }

  // What one receiver got, in order.
  std::vector<Delivery> received_by(std::string_view receiver) const {
    std::vector<Delivery> out;
    for (const Delivery& d : journal()) {
      if (d.receiver == receiver) out.push_back(d);
    }
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Page> pages_;
  std::vector<Delivery> journal_;
};

// An application handle with the program's real event list mounted and one page, "main", that
// listens to every event of it, so each emitter can be checked to send its own payload type under
// its event.
struct EmitterFixture {
  EmitterFixture() {
    app.events = host;
  }
  static std::vector<FakeEventHost::Page> page_listening_to_all() {
    FakeEventHost::Page main{"main", {}, {}};
    for (const messages::EventBinding& binding : messages::event_list().bindings()) {
      main.listens_to.insert(binding.name);
    }
    return {main};
  }
  std::shared_ptr<FakeEventHost> host = std::make_shared<FakeEventHost>(page_listening_to_all());
  AppHandle app;
};

}  // namespace tabulon::testing
