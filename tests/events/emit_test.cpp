// The emit path: registry lookup, name check, one serialisation, delivery to the listening pages in
// order and then to the back end, and the fatal programming errors.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

#include "events/fake_event_host.h"
#include "messages/events.h"
#include "messages/user_records.h"

namespace demo {

// Small payloads of the tests' own; `writes` counts serialisations.
inline std::atomic<int> writes{0};

struct Ping {
  std::int64_t n = 0;
};
struct Pong {
  std::string text;
};
struct Unbound {};
struct Exploding {};

wire::types::TypeExpr describe_record(wire::types::TypeCollection& c, std::string_view name) {
  return wire::types::TypeExpr::named_type(
      c.register_type("tests::demo", name, [](wire::types::TypeCollection&) { return wire::types::NamedType{}; }));
}

void write_json(wire::JsonWriter& w, const Ping& p) {
  ++writes;
  w.begin_object().key("n").integer(p.n).end_object();
}
void write_json(wire::JsonWriter& w, const Pong& p) {
  ++writes;
  w.string(p.text);
}
void write_json(wire::JsonWriter& w, const Unbound&) { w.null(); }
void write_json(wire::JsonWriter&, const Exploding&) { throw std::runtime_error("boom"); }

wire::types::TypeExpr describe(wire::types::TypeCollection& c, wire::Tag<Ping>) { return describe_record(c, "Ping"); }
wire::types::TypeExpr describe(wire::types::TypeCollection& c, wire::Tag<Pong>) { return describe_record(c, "Pong"); }
wire::types::TypeExpr describe(wire::types::TypeCollection& c, wire::Tag<Unbound>) {
  return describe_record(c, "Unbound");
}
wire::types::TypeExpr describe(wire::types::TypeCollection& c, wire::Tag<Exploding>) {
  return describe_record(c, "Exploding");
}

}  // namespace demo

namespace tabulon::messages {
namespace {

using testing::Delivery;
using testing::FakeEventHost;

class EmitTest : public ::testing::Test {
 protected:
  void open_pages(std::vector<FakeEventHost::Page> pages) {
    host = std::make_shared<FakeEventHost>(std::move(pages));
    app.events = host;
  }
  void mount(const EventList& events) { mount_event_registry(*app.state, events); }
  void SetUp() override { demo::writes = 0; }

  AppHandle app;
  std::shared_ptr<FakeEventHost> host;
};

TEST_F(EmitTest, SameTextReachesEveryListeningPageInOrder) {
  open_pages({{"main", {"ping", "pong"}, {}}, {"idle", {}, {}}, {"second", {"ping", "pong"}, {}}});
  mount({bind_event<demo::Ping>("ping"), bind_event<demo::Pong>("pong")});

  ASSERT_TRUE(emit_event(app, demo::Ping{7}));
  ASSERT_TRUE(emit_event(app, demo::Pong{"b"}));

  const std::vector<Delivery> expected = {
      {"main", "ping", R"({"n":7})"}, {"second", "ping", R"({"n":7})"},
      {"main", "pong", R"("b")"},     {"second", "pong", R"("b")"},
  };
  EXPECT_EQ(host->journal(), expected);
  EXPECT_TRUE(host->received_by("idle").empty());
  EXPECT_EQ(demo::writes, 2) << "each emit serialises its payload once, whatever the page count";
}

TEST_F(EmitTest, EventNobodyListensToIsDeliveredToNoPageAndSucceeds) {
  open_pages({{"main", {"pong"}, {}}, {"second", {}, {}}});
  mount({bind_event<demo::Ping>("ping")});

  EXPECT_TRUE(emit_event(app, demo::Ping{1}));

  EXPECT_TRUE(host->journal().empty());
}

TEST_F(EmitTest, WithoutAnEventHostTheEmitSucceeds) {
  mount({bind_event<demo::Ping>("ping")});
  EXPECT_TRUE(emit_event(app, demo::Ping{1}));
}

TEST_F(EmitTest, FirstFailedDeliveryStopsTheRestAndIsReturned) {
  struct Case {
    const char* what;
    std::optional<std::string> first_page_fails, second_page_fails;
    std::vector<std::string> receivers;
    std::string cause;
  };
  const Case cases[] = {
      {"first page", "gone", {}, {}, "gone"},
      {"second page", {}, "closed", {"first"}, "closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppHandle fresh;
    auto pages = std::make_shared<FakeEventHost>(std::vector<FakeEventHost::Page>{
        {"first", {"ping"}, c.first_page_fails}, {"second", {"ping"}, c.second_page_fails}});
    fresh.events = pages;
    mount_event_registry(*fresh.state, {bind_event<demo::Ping>("ping")});

    const EmitResult result = emit_event(fresh, demo::Ping{3});

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), EmitError::delivery(c.cause));
    std::vector<std::string> receivers;
    for (const Delivery& d : pages->journal()) receivers.push_back(d.receiver);
    EXPECT_EQ(receivers, c.receivers);
  }
}

TEST_F(EmitTest, IllegalNameFailsBeforeAnythingIsWrittenOrDelivered) {
  for (const char* name : {"ping pong", "ping.pong", "", "pïng", "ping\n"}) {
    SCOPED_TRACE(name);
    AppHandle fresh;
    auto pages = std::make_shared<FakeEventHost>(std::vector<FakeEventHost::Page>{{"main", {name}, {}}});
    fresh.events = pages;
    mount_event_registry(*fresh.state, {bind_event<demo::Ping>(name)});
    demo::writes = 0;

    const EmitResult result = emit_event(fresh, demo::Ping{1});

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), EmitError::illegal_name(name));
    EXPECT_EQ(demo::writes, 0);
    EXPECT_TRUE(pages->journal().empty());
  }
}

TEST_F(EmitTest, EveryAllowedCharacterPasses) {
  open_pages({{"main", {"Az09-/:_"}, {}}});
  mount({bind_event<demo::Ping>("Az09-/:_")});
  EXPECT_TRUE(emit_event(app, demo::Ping{1}));
  EXPECT_EQ(host->received_by("main").size(), 1u);
}

TEST_F(EmitTest, PayloadThatFailsToSerialiseIsReportedAndNotDelivered) {
  open_pages({{"main", {"exploding"}, {}}});
  mount({bind_event<demo::Exploding>("exploding")});

  const EmitResult result = emit_event(app, demo::Exploding{});

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), EmitError::serialisation("boom"));
  EXPECT_TRUE(host->journal().empty());
}

TEST_F(EmitTest, ErrorTextsCarryTheirDetail) {
  EXPECT_NE(EmitError::illegal_name("a.b").display().find("`a.b`"), std::string::npos);
  EXPECT_NE(EmitError::delivery("page closed").display().find("page closed"), std::string::npos);
  EXPECT_NE(EmitError::serialisation("boom").display().find("boom"), std::string::npos);
}

TEST_F(EmitTest, MountingTwiceKeepsOneRegistryWithAllEntries) {
  open_pages({{"main", {"ping", "pong"}, {}}});
  auto first = mount_event_registry(*app.state, {bind_event<demo::Ping>("ping")});
  auto second = mount_event_registry(*app.state, {bind_event<demo::Pong>("pong")});

  EXPECT_EQ(first, second);
  EXPECT_TRUE(emit_event(app, demo::Ping{1}));
  EXPECT_TRUE(emit_event(app, demo::Pong{"x"}));
}

using EmitDeathTest = EmitTest;

TEST_F(EmitDeathTest, EmitWithoutRegistryIsFatal) {
  EXPECT_DEATH(emit_event(app, demo::Ping{1}), "typed-event registry is not mounted");
}

TEST_F(EmitDeathTest, PayloadWithoutBindingIsFatalAndNamesIt) {
  mount({bind_event<demo::Ping>("ping")});
  EXPECT_DEATH(emit_event(app, demo::Unbound{}), "payload type demo::Unbound is bound to no event");
}

TEST_F(EmitDeathTest, ProgramPayloadMissingFromTheRegistryNamesItsEvent) {
  mount({bind_event<demo::Ping>("ping")});
  EXPECT_DEATH(emit_event(app, UnitsUpdated{}), "event `units-updated` .*is not in the typed-event registry");
}

TEST_F(EmitDeathTest, SecondBindingUnderOneNameExitsWith101AndOneLine) {
  EXPECT_EXIT(EventList({bind_event<demo::Ping>("ping"), bind_event<demo::Pong>("ping")}),
              ::testing::ExitedWithCode(101), "^fatal: event `ping` is bound twice\n$");
}

TEST_F(EmitDeathTest, AProgrammingErrorEndsThroughTheFatalPathHandedIn) {
  EXPECT_EXIT(
      {
        set_fatal_end(+[](std::string_view line) {
          std::fprintf(stderr, "handed-in end: %.*s\n", static_cast<int>(line.size()), line.data());
          std::fflush(stderr);
          ::_exit(kFatalExitCode);
        });
        EventList({bind_event<demo::Ping>("ping"), bind_event<demo::Pong>("ping")});
      },
      ::testing::ExitedWithCode(101), "^handed-in end: fatal: event `ping` is bound twice\n$");
}

TEST_F(EmitDeathTest, OnePayloadUnderTwoNamesIsFatal) {
  EXPECT_DEATH(mount({bind_event<demo::Ping>("ping"), bind_event<demo::Ping>("ping-again")}),
               "of event `ping-again` is already bound to event `ping`");
}

}  // namespace
}  // namespace tabulon::messages
