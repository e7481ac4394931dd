// The generated TypeScript bindings: command and event tables and type declarations whose names
// follow the descriptions, checked on a small fixture and on the program's own collection.
#include <gtest/gtest.h>

#include "messages/event_list.h"
#include "messages/type_export.h"
#include "messages/user_records.h"
#include "typescript_bindings.h"

namespace tabulon::bindings {
namespace {

using commands::CommandArgument;
using commands::CommandDescription;
using messages::EventDescription;
using wire::types::AttributeRole;
using wire::types::NamedType;
using wire::types::Primitive;
using wire::types::TypeCollection;
using wire::types::TypeExpr;

::testing::AssertionResult contains(const std::string& text, const std::string& part) {
  if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
  // The failure carries both the missing part and the whole text, so a mismatch can be read from
  // the test log.
  return ::testing::AssertionFailure() << "missing:\n" << part << "\nin:\n" << text;
}

std::string render_or_fail(const TypeCollection& types, const std::vector<CommandDescription>& commands,
                           const std::vector<EventDescription>& events) {
  auto rendered = render_typescript_bindings(types, commands, events);
  EXPECT_TRUE(rendered) << rendered.error();
  // After a failure the empty text makes the caller's checks fail as well, instead of reading a
  // value that is not there.
  return rendered ? *rendered : std::string();
}

// A tagged enumeration whose variant renames its fields, and a plain one that keeps its names.
struct Fixture {
  TypeCollection types;
  std::vector<CommandDescription> commands;
  std::vector<EventDescription> events;

  // register_type returns an id into types, and the commands and events below refer to their types
  // by such ids. They only make sense together with this collection.
  Fixture() {
    const auto reading = types.register_type("tests", "ProbeReading", [](TypeCollection&) {
      NamedType t;
      t.shape = NamedType::Shape::Enumeration;
      // The rename rule on the enumeration covers the variant names, not the fields inside the
      // variants. The tag key puts the variant name into each object under "kind".
      t.attributes = {{AttributeRole::RenameAllOnWrite, "camelCase"},
                      {AttributeRole::RenameAllOnRead, "camelCase"},
                      {AttributeRole::TagKey, "kind"}};
      wire::types::Variant idle;
      idle.name = "StandingBy";
      wire::types::Variant sample;
      sample.name = "SampleTaken";
      sample.kind = wire::types::Variant::Kind::Named;
      sample.fields = {{"max_value", TypeExpr::of(Primitive::F64), {}}};
      // Only this variant renames its fields, so max_value becomes maxValue, while line_text in
      // the next variant keeps its name.
      sample.attributes = wire::types::camel_case_rule();
      wire::types::Variant raw;
      raw.name = "RawLine";
      raw.kind = wire::types::Variant::Kind::Named;
      raw.fields = {{"line_text", TypeExpr::of(Primitive::String), {}}};
      t.variants = {idle, sample, raw};
      return t;
    });
    // Without attributes or fields the enumeration becomes a plain union of its names as strings.
    const auto verdict = types.register_type("tests", "Verdict", [](TypeCollection&) {
      return wire::types::unit_enumeration(std::vector<std::string_view>{"Passed", "NotPassed"}, {});
    });
    // The last member marks a state event: only this one may appear in the stateEvents set. The
    // entry's key comes from the described type, not from the C++ type or the event name.
    events.push_back({"probe-reading", {typeid(int), reading}, true});
    events.push_back({"verdict-given", {typeid(long), verdict}, false});

    commands.push_back({"take_sample", {}, messages::result_string_type(types)});
    // One command for three argument rules: a snake_case name becomes camelCase, an optional value
    // becomes "number | null", and a reserved word gets an underscore as a parameter but stays
    // "default" as the key that is sent.
    commands.push_back({"judge_part",
                        {{"part_name", TypeExpr::of(Primitive::String)},
                         {"limit_mm", TypeExpr::optional(TypeExpr::of(Primitive::F64))},
                         {"default", TypeExpr::of(Primitive::Bool)}},
                        messages::result_of(types, TypeExpr::named_type(verdict), TypeExpr::of(Primitive::String))});
    commands.push_back({"watch_probe",
                        {{"on_reading", messages::channel_of(types, TypeExpr::named_type(reading))}},
                        messages::result_string_type(types)});
    // Without a result type the command returns Promise<void>, unlike take_sample, whose result
    // renders as Promise<null>.
    commands.push_back({"quit", {}, std::nullopt});
  }
};

TEST(BindingsTest, CommandsInvokeTheSnakeCaseNameWithCamelCaseKeysInTableOrder) {
  Fixture f;
  const std::string ts = render_or_fail(f.types, f.commands, f.events);

  EXPECT_TRUE(contains(ts, "  takeSample(): Promise<null> {\n    return invoke<null>(\"take_sample\", {});\n"));
  EXPECT_TRUE(contains(ts,
                       "  judgePart(partName: string, limitMm: number | null, default_: boolean): Promise<Verdict> {\n"
                       "    return invoke<Verdict>(\"judge_part\", { partName, limitMm, default: default_ });\n"));
  EXPECT_TRUE(contains(ts, "watchProbe(onReading: Channel<ProbeReading>): Promise<null>"));
  EXPECT_TRUE(contains(ts, "  quit(): Promise<void> {\n    return invoke<void>(\"quit\", {});\n"));
  // Compares where the entries start in the text. A missing name would give npos, the largest
  // value, so the order only means something together with the checks above.
  EXPECT_LT(ts.find("takeSample("), ts.find("judgePart("));
  EXPECT_LT(ts.find("judgePart("), ts.find("watchProbe("));
  EXPECT_LT(ts.find("watchProbe("), ts.find("quit("));
  EXPECT_TRUE(contains(ts, "import { invoke, listen, once, emit, Channel } from \"./bridge\";\n"));
}

TEST(BindingsTest, EventEntryIsKeyedByThePayloadNameAndBoundToTheEventName) {
  Fixture f;
  const std::string ts = render_or_fail(f.types, f.commands, f.events);
  EXPECT_TRUE(contains(ts, "  probeReading: eventBinding<ProbeReading>(\"probe-reading\"),\n"));
  // The event is called "verdict-given", yet its key is "verdict", after the payload type.
  EXPECT_TRUE(contains(ts, "  verdict: eventBinding<Verdict>(\"verdict-given\"),\n"));
  // The state events by their keys, the others left out.
  EXPECT_TRUE(contains(ts, "new Set<keyof typeof events>([\n  \"probeReading\",\n]);\n"));
  EXPECT_TRUE(contains(ts, "listen: (handler: EventHandler<T>): Promise<UnlistenFn> => listen<T>(name, handler)"));
  EXPECT_TRUE(contains(ts, "once: (handler: EventHandler<T>): Promise<UnlistenFn> => once<T>(name, handler)"));
  EXPECT_TRUE(contains(ts, "emit: (payload: T): Promise<void> => emit(name, payload)"));
}

TEST(BindingsTest, DeclarationsFollowTheRenameAndTagAttributes) {
  Fixture f;
  const std::string ts = render_or_fail(f.types, f.commands, f.events);
  // The variant without fields still becomes an object holding just the tag, and the two variants
  // with fields show the difference the field rule makes.
  EXPECT_TRUE(contains(ts,
                       "export type ProbeReading =\n"
                       "  | { kind: \"standingBy\" }\n"
                       "  | { kind: \"sampleTaken\"; maxValue: number }\n"
                       "  | { kind: \"rawLine\"; line_text: string };\n"));
  EXPECT_TRUE(contains(ts, "export type Verdict =\n  | \"Passed\"\n  | \"NotPassed\";\n"));
  EXPECT_TRUE(contains(ts, "export type Result<T, E> =\n  | { Ok: T }\n  | { Err: E };\n"));
  // Channel is imported from the bridge module, so a declaration of its own would clash with the
  // import.
  EXPECT_FALSE(contains(ts, "export type Channel"));
}

TEST(BindingsTest, DescriptionsThatCannotBeRenderedAreRefused) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; each works only on
    // the fixture it is given.
    void (*spoil)(Fixture&);
    const char* error;
  };
  // Every case makes a single change to a fixture that otherwise renders, so the refusal comes
  // from that change. Three of them only register a type that no command or event refers to, which
  // shows that the whole collection is checked.
  const Case cases[] = {
      {"two types with one name",
       [](Fixture& f) {
         // The collection accepts the same name from two modules, but the generated module has a
         // single set of names, so rendering has to refuse it.
         f.types.register_type("elsewhere", "Verdict", [](TypeCollection&) { return NamedType{}; });
       },
       "two described types are named Verdict"},
      {"a reference outside the collection",
       [](Fixture& f) {
         // An id this far past the size refers to no registered type.
         f.commands.push_back({"hold", {{"held", TypeExpr::named_type(f.types.size() + 3)}}, std::nullopt});
       },
       "outside the type collection"},
      {"an unknown rename rule",
       [](Fixture& f) {
         f.types.register_type("tests", "Shouting", [](TypeCollection&) {
           NamedType t;
           t.attributes = {{AttributeRole::RenameAllOnWrite, "SCREAMING_SNAKE_CASE"}};
           return t;
         });
       },
       "unknown rename rule"},
      {"a type named like a helper of the module",
       [](Fixture& f) { f.types.register_type("tests", "EventHandler", [](TypeCollection&) { return NamedType{}; }); },
       "takes a name the bindings use"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, so one spoiled description cannot cause the next refusal.
    Fixture f;
    c.spoil(f);
    auto rendered = render_typescript_bindings(f.types, f.commands, f.events);
    ASSERT_FALSE(rendered);
    EXPECT_TRUE(contains(rendered.error(), c.error));
  }
}

// The program's own collection, as the build generates it.
class ProgramBindingsTest : public ::testing::Test {
 protected:
  // Runs before each test, so a test may change its own page. If rendering fails here, the fatal
  // assertion keeps the test body from running.
  void SetUp() override {
    page = collect_page_types();
    auto rendered = render_typescript_bindings(page);
    ASSERT_TRUE(rendered) << rendered.error();
    ts = *rendered;
  }
  PageTypes page;
  std::string ts;
};

TEST_F(ProgramBindingsTest, EveryEventHasItsEntry) {
  // The exact number is fixed here, so adding or removing an event means changing it too.
  ASSERT_EQ(page.events.size(), 19u);
  for (const EventDescription& event : page.events) {
    // The payload holds an id into page.types; the name found there gives both the entry's key and
    // its type argument.
    const std::string& payload = page.types.at(event.payload.description).name;
    SCOPED_TRACE(event.name);
    EXPECT_TRUE(contains(ts, "  " + wire::types::camel_case(payload) + ": eventBinding<" + payload + ">(\"" +
                                 event.name + "\"),\n"));
  }
  EXPECT_TRUE(contains(ts, "  positionUpdated: eventBinding<PositionUpdated>(\"position-updated\"),\n"));
  EXPECT_TRUE(contains(ts, "  splashScreenStatus: eventBinding<SplashScreenStatus>(\"splash-screen-status\"),\n"));
}

TEST_F(ProgramBindingsTest, ThePagesStateEventsAreTheBackEndsOwn) {
  const std::size_t start = ts.find("export const stateEvents");
  ASSERT_NE(start, std::string::npos);
  // Cuts out just the set, from its declaration to the first closing "]);", so that a key
  // elsewhere in the module cannot count as a member.
  const std::string set = ts.substr(start, ts.find("]);", start) - start);
  for (const EventDescription& event : page.events) {
    SCOPED_TRACE(event.name);
    const std::string key = "\"" + wire::types::camel_case(page.types.at(event.payload.description).name) + "\"";
    // Checked in both directions: a state event must be listed and any other must not. The quotes
    // in the key keep a longer key with the same ending from matching.
    EXPECT_EQ(set.find("  " + key + ",\n") != std::string::npos, messages::is_state_event(event.name));
  }
}

TEST_F(ProgramBindingsTest, UserHasNoPasswordAndTaggedPayloadsCarryTheirTag) {
  // The declaration is matched from start to end, so any further field, such as a password, would
  // break the match.
  EXPECT_TRUE(contains(ts, "export type User = {\n  username: string;\n  role: UserRole;\n};\n"));
  EXPECT_TRUE(contains(ts, "| { status: \"initDatabase\" }"));
  EXPECT_TRUE(contains(ts, "| { type: \"unrecognizedHardwareMessage\"; message: string }"));
  // A payload that is just a boolean still gets a named type, because the event's key is built
  // from that name.
  EXPECT_TRUE(contains(ts, "export type EnableUserManagement = boolean;\n"));
}

TEST_F(ProgramBindingsTest, UserLoginResultKeepsItsVariantNames) {
  using wire::describe;
  // The type is described into this test's own collection and the bindings are rendered again; the
  // text made in SetUp does not reflect this call.
  describe(page.types, wire::Tag<messages::UserLoginResult>{});
  auto rendered = render_typescript_bindings(page);
  ASSERT_TRUE(rendered) << rendered.error();
  EXPECT_TRUE(contains(*rendered, "export type UserLoginResult =\n  | \"Success\"\n  | \"UserNotFound\"\n  | \"PasswordIncorrect\";\n"));
}

TEST_F(ProgramBindingsTest, EveryCommandOfTheTableHasItsEntry) {
  // An empty table would let the loop pass without checking anything.
  ASSERT_FALSE(page.commands.empty());
  for (const CommandDescription& command : page.commands) {
    SCOPED_TRACE(command.name);
    EXPECT_TRUE(contains(ts, "  " + wire::types::camel_case(command.name) + "("));
    EXPECT_TRUE(contains(ts, "(\"" + command.name + "\", "));
  }
  EXPECT_TRUE(contains(ts, "  splashscreenReady(): Promise<null> {"));
  // The error half of a command's result shows up twice: in the comment on the command and in
  // CommandRejections. A command without a result, such as quit, is listed there as never.
  EXPECT_TRUE(contains(ts, "rejects with the error value (ApplicationInitError)"));
  // The error values as a type of their own, in table order.
  EXPECT_TRUE(contains(ts, "export type CommandRejections = {\n  splashscreenReady: ApplicationInitError;\n"
                           "  requestAllState: string;\n  quit: never;\n"));
  EXPECT_TRUE(contains(ts, "  setCameraIndex: string;\n"));
  EXPECT_TRUE(contains(ts, "setCameraIndex(cameraIndex: number | null)"));
  // The key and the parameter have the same name here, so the short object form is used, unlike
  // the "default: default_" of the fixture.
  EXPECT_TRUE(contains(ts, "invoke<null>(\"set_camera_index\", { cameraIndex })"));
  EXPECT_TRUE(contains(ts, "addPoint(finishCompoundMeasure: boolean)"));
  EXPECT_TRUE(contains(ts, "pollAvailablePorts(onRefresh: Channel<DevicePort[]>, onError: Channel<"));
  // The opening parenthesis ties the search to the command entries; in CommandRejections the same
  // names are followed by a colon.
  EXPECT_LT(ts.find("  splashscreenReady("), ts.find("  requestAllState("));
}

}  // namespace
}  // namespace tabulon::bindings
