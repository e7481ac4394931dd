// A model with an application handle whose one page, "main", listens to every event, and an
// optional second page that refuses one chosen event: the first failing emit of a sequence.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "events/fake_event_host.h"
#include "messages/event_list.h"
#include "model/model.h"
#include "wire/json_reader.h"

namespace tabulon::testing {

inline std::set<std::string> all_event_names() {
  std::set<std::string> names;
  for (const messages::EventBinding& binding : messages::event_list().bindings()) names.insert(binding.name);
  return names;
}

struct ModelEventsFixture {
  explicit ModelEventsFixture(std::optional<std::string> failing_event = std::nullopt) {
    std::vector<FakeEventHost::Page> pages{{"main", all_event_names(), std::nullopt}};
    if (failing_event) pages.push_back({"refusing", {*failing_event}, std::string("page gone")});
    host = std::make_shared<FakeEventHost>(std::move(pages));
    app.events = host;
  }

  // The event names "main" received, in order.
  std::vector<std::string> events() const {
    std::vector<std::string> names;
    for (const Delivery& d : host->received_by("main")) names.push_back(d.event);
    return names;
  }

  // The payload of the last `event` "main" received (null when none came).
  wire::Json last(const std::string& event) const {
    wire::Json found;
    for (const Delivery& d : host->received_by("main")) {
      if (d.event == event) found = wire::Json::parse(d.json);
    }
    return found;
  }

  std::shared_ptr<FakeEventHost> host;
  AppHandle app;
  model::Model model;
};

}  // namespace tabulon::testing
