// The emit path: the name each payload type gives its event, the name check, one serialisation,
// delivery to the listening pages in order, and the fatal programming errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "events/fake_event_host.h"
#include "messages/events.h"
#include "messages/startup_messages.h"
#include "messages/user_records.h"

namespace demo {

using tabulon::messages::BoundEvent;
using tabulon::messages::EventKind;

// Small payloads of the tests' own; `writes` counts serialisations.
inline std::atomic<int> writes{0};

struct Ping {
  std::int64_t n = 0;
};
struct Pong {
  std::string text;
};
// Another payload that names "ping", as a mistaken list would.
struct AlsoPing {};
// It can be written and described like the others, so the lack of a bound_event overload is the
// one thing that keeps it from being an event payload.
struct Unbound {};
struct Exploding {};

// These overloads sit in demo because argument-dependent lookup searches the namespace of the
// Tag's template argument; moved elsewhere, they would no longer be found for these payloads.
constexpr BoundEvent bound_event(wire::Tag<Ping>) { return {"ping", EventKind::Report}; }
constexpr BoundEvent bound_event(wire::Tag<Pong>) { return {"pong", EventKind::State}; }
constexpr BoundEvent bound_event(wire::Tag<AlsoPing>) { return {"ping", EventKind::Report}; }
constexpr BoundEvent bound_event(wire::Tag<Exploding>) { return {"exploding", EventKind::Report}; }

// A payload whose event is `Name`, for the names' own cases.
template <std::size_t N>
struct Literal {
  // Implicit, so that a string literal is the template argument.
  constexpr Literal(const char (&text)[N]) { std::copy_n(text, N, chars); }
  // N counts the terminating null, so "ping" is a char[5] and the view covers 4 characters.
  constexpr std::string_view view() const { return {chars, N - 1}; }
  char chars[N]{};
};
// A class type can be a template parameter only if its members are public, which is why Literal
// keeps chars in the open.
template <Literal Name>
struct Named {
  std::int64_t n = 0;
};
template <Literal Name>
constexpr BoundEvent bound_event(wire::Tag<Named<Name>>) {
  // The view points into the template parameter object, which has static storage duration, so the
  // name stays valid for as long as the program runs.
  return {Name.view(), EventKind::Report};
}
template <Literal Name>
void write_json(wire::JsonWriter& w, const Named<Name>& p) {
  // Counted as writing starts, so a test that expects zero also rules out a serialisation that was
  // begun and then dropped.
  ++writes;
  w.begin_object().key("n").integer(p.n).end_object();
}

// Registers the name with an empty description and returns a reference to it by id. The callback
// can ignore its collection because these payloads refer to no other registered type.
wire::types::TypeExpr describe_record(wire::types::TypeCollection& c, std::string_view name) {
  return wire::types::TypeExpr::named_type(
      c.register_type("tests::demo", name, [](wire::types::TypeCollection&) { return wire::types::NamedType{}; }));
}

void write_json(wire::JsonWriter& w, const Ping& p) {
  ++writes;
  w.begin_object().key("n").integer(p.n).end_object();
}
// Writes a bare JSON string and no object, so the tests also cover a payload whose top level is a
// scalar.
void write_json(wire::JsonWriter& w, const Pong& p) {
  ++writes;
  w.string(p.text);
}
void write_json(wire::JsonWriter& w, const AlsoPing&) { w.null(); }
void write_json(wire::JsonWriter& w, const Unbound&) { w.null(); }
// Throws before the writer is touched; the text "boom" has to come back as the detail of the
// serialisation error.
void write_json(wire::JsonWriter&, const Exploding&) { throw std::runtime_error("boom"); }

wire::types::TypeExpr describe(wire::types::TypeCollection& c, wire::Tag<Ping>) { return describe_record(c, "Ping"); }
wire::types::TypeExpr describe(wire::types::TypeCollection& c, wire::Tag<Pong>) { return describe_record(c, "Pong"); }
wire::types::TypeExpr describe(wire::types::TypeCollection& c, wire::Tag<AlsoPing>) {
  return describe_record(c, "AlsoPing");
}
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

// Known at compile time: a payload type names its event, and a type that names none is no event
// payload (emitting it does not build); a list with a name twice, or a name that is not legal, is
// refused by the check the program's list is built under.
static_assert(EventPayload<demo::Ping> && EventPayload<UnitsUpdated> && EventPayload<SplashScreenStatus>);
static_assert(!EventPayload<demo::Unbound>);
static_assert(kBoundEvent<UnitsUpdated>.name == "units-updated" && kBoundEvent<UnitsUpdated>.kind == EventKind::State);
static_assert(kBoundEvent<demo::Named<"a:b">>.name == "a:b");
constexpr BoundEvent kDistinct[] = {kBoundEvent<demo::Ping>, kBoundEvent<demo::Pong>};
// The two "ping" entries stand at positions 0 and 2 with "pong" between them, so a check that
// compared only neighbours would miss the repeat.
constexpr BoundEvent kTwice[] = {kBoundEvent<demo::Ping>, kBoundEvent<demo::Pong>, kBoundEvent<demo::AlsoPing>};
// Both names differ, so only the space in "ping pong" can be the reason for the refusal.
constexpr BoundEvent kIllegal[] = {kBoundEvent<demo::Ping>, kBoundEvent<demo::Named<"ping pong">>};
static_assert(are_distinct_legal_names(kDistinct));
static_assert(!are_distinct_legal_names(kTwice));
static_assert(!are_distinct_legal_names(kIllegal));

class EmitTest : public ::testing::Test {
 protected:
  // The host is held twice: through app for emitting, and under its concrete type so that the
  // tests can read the journal.
  void open_pages(std::vector<FakeEventHost::Page> pages) {
    host = std::make_shared<FakeEventHost>(std::move(pages));
    app.events = host;
  }
  // The counter is a global that outlives each test, so counts from an earlier test in the same
  // process would leak into this one.
  void SetUp() override { demo::writes = 0; }

  AppHandle app;
  std::shared_ptr<FakeEventHost> host;
};

TEST_F(EmitTest, SameTextReachesEveryListeningPageInOrder) {
  // The page that listens to nothing stands between the two listeners, which shows that it is
  // skipped and does not end the delivery loop.
  open_pages({{"main", {"ping", "pong"}, {}}, {"idle", {}, {}}, {"second", {"ping", "pong"}, {}}});

  ASSERT_TRUE(emit_event(app, demo::Ping{7}));
  ASSERT_TRUE(emit_event(app, demo::Pong{"b"}));

  // Emit order comes first and page order second: both "ping" deliveries precede both "pong" ones.
  const std::vector<Delivery> expected = {
      {"main", "ping", R"({"n":7})"}, {"second", "ping", R"({"n":7})"},
      {"main", "pong", R"("b")"},     {"second", "pong", R"("b")"},
  };
  EXPECT_EQ(host->journal(), expected);
  EXPECT_TRUE(host->received_by("idle").empty());
  // Two emits to two listening pages make four deliveries; serialising per page would give 4 here,
  // not 2.
  EXPECT_EQ(demo::writes, 2) << "each emit serialises its payload once, whatever the page count";
}

TEST_F(EmitTest, AProgramPayloadTravelsUnderTheEventItsTypeNames) {
  open_pages({{"main", {"units-updated"}, {}}});

  ASSERT_TRUE(emit_event(app, UnitsUpdated{Units::Inches3Dp}));

  const std::vector<Delivery> expected = {{"main", "units-updated", R"("inches3Dp")"}};
  EXPECT_EQ(host->journal(), expected);
}

TEST_F(EmitTest, EventNobodyListensToIsDeliveredToNoPageAndSucceeds) {
  // One page listens to another event and one to nothing, so neither kind of page may receive the
  // "ping".
  open_pages({{"main", {"pong"}, {}}, {"second", {}, {}}});

  EXPECT_TRUE(emit_event(app, demo::Ping{1}));

  EXPECT_TRUE(host->journal().empty());
}

// open_pages is not called, so the handle still has no host when the emit runs.
TEST_F(EmitTest, WithoutAnEventHostTheEmitSucceeds) { EXPECT_TRUE(emit_event(app, demo::Ping{1})); }

TEST_F(EmitTest, FirstFailedDeliveryStopsTheRestAndIsReturned) {
  struct Case {
    const char* what;
    std::optional<std::string> first_page_fails, second_page_fails;
    std::vector<std::string> receivers;
    std::string cause;
  };
  // In the first row the second page could accept the event but must not get it. In the second row
  // the delivery already made to "first" stays in the journal: a later failure undoes nothing.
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

    const EmitResult result = emit_event(fresh, demo::Ping{3});

    // error() may be read only on a failed result, so this must stop the test and not merely
    // record a failure.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), EmitError::delivery(c.cause));
    std::vector<std::string> receivers;
    for (const Delivery& d : pages->journal()) receivers.push_back(d.receiver);
    EXPECT_EQ(receivers, c.receivers);
  }
}

// The name is a template argument, so each one needs its own instantiation. All share one
// signature, which lets the table below hold them as plain function pointers.
template <demo::Literal Name>
EmitResult emit_named(const AppHandle& app) {
  return emit_event(app, demo::Named<Name>{1});
}

TEST_F(EmitTest, IllegalNameFailsBeforeAnythingIsWrittenOrDelivered) {
  using Emit = EmitResult (*)(const AppHandle&);
  const std::pair<const char*, Emit> cases[] = {
      {"ping pong", &emit_named<"ping pong">}, {"ping.pong", &emit_named<"ping.pong">}, {"", &emit_named<"">},
      {"pïng", &emit_named<"pïng">},           {"ping\n", &emit_named<"ping\n">},
  };
  for (const auto& [name, emit] : cases) {
    SCOPED_TRACE(name);
    AppHandle fresh;
    // The page listens to the very name being refused, so an empty journal is due to the name
    // check and not to a missing listener.
    auto pages = std::make_shared<FakeEventHost>(std::vector<FakeEventHost::Page>{{"main", {name}, {}}});
    fresh.events = pages;
    // SetUp runs once per test, not once per case, so the loop resets the count itself.
    demo::writes = 0;

    const EmitResult result = emit(fresh);

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), EmitError::illegal_name(name));
    EXPECT_EQ(demo::writes, 0);
    EXPECT_TRUE(pages->journal().empty());
  }
}

TEST_F(EmitTest, EveryAllowedCharacterPasses) {
  // One name covers both letter cases, both ends of the digits and the four punctuation marks - /
  // : and _.
  open_pages({{"main", {"Az09-/:_"}, {}}});
  EXPECT_TRUE(emit_named<"Az09-/:_">(app));
  EXPECT_EQ(host->received_by("main").size(), 1u);
}

TEST_F(EmitTest, PayloadThatFailsToSerialiseIsReportedAndNotDelivered) {
  // The page does listen to "exploding", so only the failed serialisation can explain the empty
  // journal.
  open_pages({{"main", {"exploding"}, {}}});

  const EmitResult result = emit_event(app, demo::Exploding{});

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), EmitError::serialisation("boom"));
  EXPECT_TRUE(host->journal().empty());
}

TEST_F(EmitTest, ErrorTextsCarryTheirDetail) {
  // Only the detail is searched for, here with its backticks, so the wording around it can change
  // without breaking the test.
  EXPECT_NE(EmitError::illegal_name("a.b").display().find("`a.b`"), std::string::npos);
  EXPECT_NE(EmitError::delivery("page closed").display().find("page closed"), std::string::npos);
  EXPECT_NE(EmitError::serialisation("boom").display().find("boom"), std::string::npos);
}

TEST_F(EmitTest, AListBindsEachPayloadWithTheNameAndKindItsTypeGives) {
  const EventList list{bind_event<demo::Ping>(), bind_event<demo::Pong>()};
  ASSERT_EQ(list.bindings().size(), 2u);
  EXPECT_EQ(list.bindings()[0].name, "ping");
  EXPECT_EQ(list.bindings()[0].kind, EventKind::Report);
  // Must be an ASSERT, because the next line dereferences the pointer that find returns; an
  // unknown name gives nullptr, as "pung" shows below.
  ASSERT_NE(list.find("pong"), nullptr);
  EXPECT_EQ(list.find("pong")->kind, EventKind::State);
  EXPECT_EQ(list.find("pung"), nullptr);
}

using EmitDeathTest = EmitTest;

// The list ends the process from its constructor, so the statement runs in a child process and the
// test program carries on. The anchored pattern leaves no room for a second line on stderr.
TEST_F(EmitDeathTest, SecondBindingUnderOneNameExitsWith101AndOneLine) {
  EXPECT_EXIT(EventList({bind_event<demo::Ping>(), bind_event<demo::AlsoPing>()}), ::testing::ExitedWithCode(101),
              "^fatal: event `ping` is bound twice\n$");
}

TEST_F(EmitDeathTest, AProgrammingErrorEndsThroughTheFatalPathHandedIn) {
  EXPECT_EXIT(
      {
        set_fatal_end(+[](std::string_view line) {
          // A string_view need not be null-terminated, so its length is passed as the precision,
          // which printf takes as an int. The line arrives with its "fatal: " prefix but no
          // newline, which is added here.
          std::fprintf(stderr, "handed-in end: %.*s\n", static_cast<int>(line.size()), line.data());
          // _exit does not flush stdio buffers, so the line is pushed out first.
          std::fflush(stderr);
          ::_exit(kFatalExitCode);
        });
        EventList({bind_event<demo::Ping>(), bind_event<demo::AlsoPing>()});
      },
      ::testing::ExitedWithCode(101), "^handed-in end: fatal: event `ping` is bound twice\n$");
}

}  // namespace
}  // namespace tabulon::messages
