// The steps every command call goes through, shown with commands of the tests' own that have
// bodies: decoded values reach the body, refusals keep the body from running, and each kind of
// result and error is answered in its wire form.
#include "commands/command_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "call_recorder.h"

namespace tabulon::commands {
namespace {

using testing::CallRecorder;
using testing::json_payload;

// Shared by the bodies that count their runs and kept from one test to the next, so a test either
// sets it to 0 first or compares the values before and after a call.
std::atomic<int> body_runs{0};

// Each input leaves its mark on the outcome: a wrong window and a wrong length give different
// errors, and the sum shows value and step. A missing step counts as 100, so 5 with step 2 gives
// 7, and -5 without a step gives 95.
BodyResult<std::int64_t, CommandError> offset_body(CommandContext& context, std::int64_t value,
                                                   std::optional<std::uint32_t> step, LengthArgument length) {
  // Counted ahead of the checks, so a run that ends in an error is counted as well.
  ++body_runs;
  if (context.window.label != "main") {
    return base::unexpected(CommandError::incorrect_window("offset", "main"));
  }
  // The tests send 9, and the body expects it in metres. In double arithmetic 9 * 0.001 is
  // 0.009000000000000001, while 9 / 1000 is 0.009, so the exact comparison also pins how the
  // conversion is computed. The error returned is merely one that differs from the window error.
  if (length.metres != 0.009000000000000001) return base::unexpected(CommandError::x_only_mode());
  return value + step.value_or(100);
}

BodyResult<Unit, ErrorText> own_text_body(CommandContext&) { return base::unexpected(ErrorText("Device port not found")); }
BodyResult<Unit, NeverFails> switch_body(CommandContext&, bool) { return {}; }
BodyResult<NoResult, NeverFails> leave_body(CommandContext&) { return {}; }
// Leaves by an exception instead of an error result; the caller must turn it into a refusal that
// names the command and carries the exception's text.
BodyResult<Unit, CommandError> throwing_body(CommandContext&) { throw std::runtime_error("disk on fire"); }
BodyResult<Unit, messages::ApplicationInitError> start_body(CommandContext&, bool) {
  ++body_runs;
  return {};
}

// Reads the count, yields, writes it back: only the model lock keeps concurrent calls from losing one.
BodyResult<Unit, CommandError> count_body(CommandContext& context, messages::Units units) {
  context.model->units = units;
  const std::uint32_t seen = context.model->camera_index.value_or(0);
  // Widens the gap between read and write. Without the lock, two threads could both see 3 and both
  // write 4.
  std::this_thread::sleep_for(std::chrono::microseconds(200));
  context.model->camera_index = seen + 1;
  return {};
}

constexpr auto kStart =
    command<Unit, messages::ApplicationInitError, bool>("start", Access::Anyone, {}, {"enabled"}, &start_body);
// count_body dereferences context.model without a check, so this row has to declare
// Supplied::Model.
constexpr auto kCount =
    command<Unit, CommandError, messages::Units>("count", Access::Anyone, {Supplied::Model}, {"units"}, &count_body);
// Types and argument names are matched by position, so "step_size" is the optional 32-bit number.
// The payload uses the camelCase key "stepSize".
constexpr auto kOffset = command<std::int64_t, CommandError, std::int64_t, std::optional<std::uint32_t>, LengthArgument>(
    "offset", Access::Anyone, {}, {"value", "step_size", "length"}, &offset_body);
constexpr auto kOwnText = command<Unit, ErrorText>("own_text", Access::Anyone, {}, {}, &own_text_body);
constexpr auto kSwitch = command<Unit, NeverFails, bool>("switch", Access::Anyone, {}, {"enabled"}, &switch_body);
constexpr auto kLeave = command<NoResult, NeverFails>("leave", Access::Anyone, {}, {}, &leave_body);
constexpr auto kThrowing = command<Unit, CommandError>("throwing", Access::Anyone, {}, {}, &throwing_body);

// Bodies that only count their runs and note the rule they were handed.
std::atomic<Access> handed_access{Access::Anyone};
// The rows below pass &counted_body without naming Err: it is deduced from the function type that
// each command<> call expects, so one body serves rows with different error types.
template <class Err>
BodyResult<Unit, Err> counted_body(CommandContext& context) {
  ++body_runs;
  handed_access = context.access;
  return {};
}

// One command per rule and error kind, as rows of a table declare them.
constexpr auto kAdminText = command<Unit, ErrorText>("admin_text", Access::Administrator, {}, {}, &counted_body);
constexpr auto kAdminSwitch = command<Unit, NeverFails>("admin_switch", Access::Administrator, {}, {}, &counted_body);
constexpr auto kAdminStart =
    command<Unit, messages::ApplicationInitError>("admin_start", Access::Administrator, {}, {}, &counted_body);
constexpr auto kUserCommand =
    command<Unit, CommandError>("user_command", Access::LoggedInUser, {Supplied::Model}, {}, &counted_body);
constexpr auto kOwnRule = command<Unit, CommandError>("own_rule", Access::OwnRule, {}, {}, &counted_body);
constexpr auto kMainOnly =
    command<Unit, CommandError>("main_only", Access::Anyone, {}, {}, &counted_body).only_from("main");
constexpr auto kMainOnlySwitch =
    command<Unit, NeverFails>("main_only_switch", Access::Anyone, {}, {}, &counted_body).only_from("main");
constexpr auto kMainOnlyAdmin =
    command<Unit, ErrorText>("main_only_admin", Access::Administrator, {}, {}, &counted_body).only_from("main");

class CommandTaskTest : public ::testing::Test {
 protected:
  // Sends one call through serve_command() and returns its reply. Each call gets an id of its own,
  // so replies to earlier calls cannot be mistaken for this one. No reply, or more than one, fails
  // the test; with none, a default Reply is returned because front() on an empty vector is
  // undefined.
  template <class Entry>
  Reply serve(const Entry& entry, const char* payload, std::string window = "main") {
    InvokeCall call = recorder_.call(next_, std::string(entry.name), json_payload(payload), std::move(window));
    serve_command(entry, call, app_);
    // The id moves on only here, after the call above was made with the same value.
    const std::vector<Reply> replies = recorder_.replies(next_++);
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? Reply{} : replies.front();
  }

  // gtest builds a new fixture for each test, so the state and ids start afresh, unlike the
  // counters at namespace scope.
  AppHandle app_;
  CallRecorder recorder_;
  int next_ = 0;
};

TEST_F(CommandTaskTest, DecodedArgumentsReachTheBodyAndTheResultIsWritten) {
  body_runs = 0;
  const Reply reply = serve(kOffset, R"({"value":5,"stepSize":2,"length":9})");
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.json, "7");
  EXPECT_EQ(serve(kOffset, R"({"value":-5,"stepSize":null,"length":9})").json, "95");
  // An optional argument whose key is absent counts as null.
  EXPECT_EQ(serve(kOffset, R"({"value":-5,"length":9})").json, "95");
  EXPECT_EQ(body_runs, 3);
}

TEST_F(CommandTaskTest, ARefusedArgumentKeepsTheBodyFromRunning) {
  body_runs = 0;
  // Unlike the step, the length is not optional, so leaving out its key is an error and not a
  // null.
  const Reply reply = serve(kOffset, R"({"value":5,"stepSize":2})");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json, "\"invalid args `length` for command `offset`: command offset missing required key length\"");
  EXPECT_EQ(body_runs, 0);
}

TEST_F(CommandTaskTest, ErrorsAndResultsTakeTheirWireForm) {
  struct Case {
    const char* what;
    Reply reply;
    bool ok;
    std::string json;
  };
  // The calls are made while this array is being built, in row order; the loop afterwards only
  // compares.
  const Case cases[] = {
      {"command error", serve(kOffset, R"({"value":1,"stepSize":1,"length":9})", "splashscreen"), false,
       "\"Command called from incorrect window: offset can only be called via the 'main' window\""},
      {"own text", serve(kOwnText, "{}"), false, "\"Device port not found\""},
      {"never fails", serve(kSwitch, R"({"enabled":true})"), true, "null"},
      {"no result", serve(kLeave, "{}"), true, "null"},
      {"exception", serve(kThrowing, "{}"), false, "\"command throwing failed: disk on fire\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.reply.ok, c.ok) << c.what;
    EXPECT_EQ(c.reply.json, c.json) << c.what;
  }
}

TEST_F(CommandTaskTest, TheBodyHoldsTheModelLockAndARefusalLeavesTheModelAlone) {
  auto model = std::make_shared<ModelState>();
  app_.state->manage(model);

  // The key is "unit" where the command reads "units", so the argument counts as missing.
  EXPECT_EQ(serve(kCount, R"({"unit":"inches1Dp"})").json, "\"invalid args `units` for command `count`: command count missing required key units\"");
  // A run of count_body always stores an index, so an empty one shows that the body was not
  // entered.
  EXPECT_FALSE(model->lock()->camera_index.has_value());

  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      // Ids from 100 upwards keep clear of those that serve() hands out. The threads call
      // serve_command() directly because serve() changes next_ without any locking.
      InvokeCall call = recorder_.call(100 + i, "count", json_payload(R"({"units":"inches1Dp"})"));
      serve_command(kCount, call, app_);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(recorder_.replies(100 + i).size(), 1u);
  // Taken only after the joins: held earlier, this lock would keep the workers waiting and the
  // joins would not return.
  const auto locked = model->lock();
  // An empty index counts as 0 and each of the 8 runs adds 1; a lost update would leave a smaller
  // number.
  EXPECT_EQ(locked->camera_index, std::optional<std::uint32_t>(kThreads));
  EXPECT_EQ(locked->units, messages::Units::Inches1Dp);
}

TEST_F(CommandTaskTest, ARefusalTakesTheFormOfTheCommandsError) {
  body_runs = 0;
  // NeverFails describes the body's outcome only. An argument that cannot be decoded is still
  // answered with a text, while the window and role refusals of such a command answer null, as the
  // access test shows.
  EXPECT_EQ(serve(kSwitch, R"({"enabled":1})").json,
            "\"invalid args `enabled` for command `switch`: invalid type: integer `1`, expected a boolean\"");
  // Where the error is an ApplicationInitError, refusals come as that object.
  EXPECT_EQ(serve(kStart, "{}").json,
            R"({"type":"frameworkRuntime","message":"invalid args `enabled` for command `start`: )"
            R"(command start missing required key enabled"})");
  // start_body counts its runs but switch_body does not, so this speaks for the refused "start"
  // call alone.
  EXPECT_EQ(body_runs, 0);
  EXPECT_TRUE(serve(kStart, R"({"enabled":true})").ok);
}

TEST_F(CommandTaskTest, TheRowsWindowAndAccessRulesRefuseBeforeTheBodyRuns) {
  enum class Caller { Nobody, User, Admin };
  auto model = std::make_shared<ModelState>();
  model->lock()->user_management_enabled = true;
  app_.state->manage(model);
  // Signs in the given caller, makes the call with no arguments and reports the reply together
  // with whether the body ran. The last part is needed because a switch answers null in either
  // case.
  const auto as = [&](Caller caller, const auto& entry, const char* window = "main") {
    {
      // Held for this block only, since serving the call needs the same model lock and would
      // otherwise wait for this thread.
      const auto locked = model->lock();
      locked->current_user.reset();
      if (caller == Caller::User) locked->current_user = messages::User{"ulf", "h", messages::UserRole::User};
      if (caller == Caller::Admin) locked->current_user = messages::User{"ada", "h", messages::UserRole::Admin};
    }
    // The counter is not reset here; a difference is enough to tell whether this one call reached
    // the body.
    const int before = body_runs;
    const Reply reply = serve(entry, "{}", window);
    return std::make_tuple(reply.ok, reply.json, body_runs > before);
  };
  const std::string role = "\"Current user does not have sufficient role to perform this operation\"";
  const auto wrong_window = [](const char* command) {
    return "\"Command called from incorrect window: " + std::string(command) +
           " can only be called via the 'main' window\"";
  };
  struct Case {
    const char* what;
    std::tuple<bool, std::string, bool> answer;  // ok, JSON, whether the body ran
    std::tuple<bool, std::string, bool> expected;
  };
  // The rows are evaluated while the array is built, with user management on; switching it off
  // further down cannot affect them.
  const Case cases[] = {
      {"admin rule, user", as(Caller::User, kAdminText), {false, role, false}},
      {"admin rule, admin", as(Caller::Admin, kAdminText), {true, "null", true}},
      // A switch drops its failures: the refusal answers null, like every other outcome.
      {"admin rule, switch", as(Caller::User, kAdminSwitch), {true, "null", false}},
      {"admin rule, start-up error", as(Caller::Nobody, kAdminStart),
       {false, R"({"type":"frameworkRuntime","message":"Current user does not have sufficient role to perform this operation"})",
        false}},
      {"logged-in rule, nobody", as(Caller::Nobody, kUserCommand), {false, role, false}},
      {"logged-in rule, user", as(Caller::User, kUserCommand), {true, "null", true}},
      {"own rule, nobody", as(Caller::Nobody, kOwnRule), {true, "null", true}},
      {"one window, the other", as(Caller::Nobody, kMainOnly, "splashscreen"),
       {false, wrong_window("main_only"), false}},
      {"one window, that one", as(Caller::Nobody, kMainOnly, "main"), {true, "null", true}},
      {"one window, switch", as(Caller::Nobody, kMainOnlySwitch, "splashscreen"), {true, "null", false}},
      // The window is checked first: an administrator in the wrong window is told about the window.
      {"window and role, wrong window", as(Caller::Admin, kMainOnlyAdmin, "splashscreen"),
       {false, wrong_window("main_only_admin"), false}},
      {"window and role, nobody", as(Caller::Nobody, kMainOnlyAdmin, "main"), {false, role, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.answer, c.expected) << c.what;

  // With user management off, every rule lets everyone in.
  model->lock()->user_management_enabled = false;
  EXPECT_EQ(as(Caller::Nobody, kAdminText), std::make_tuple(true, std::string("null"), true));
  // The window rule is separate from the role rules and still refuses when user management is off.
  EXPECT_EQ(as(Caller::Nobody, kMainOnly, "splashscreen"), std::make_tuple(false, wrong_window("main_only"), false));
  // The body is handed its row's rule, to check again where it lets the model lock go.
  EXPECT_TRUE(std::get<2>(as(Caller::Nobody, kUserCommand)));
  // The handed rule is noted only when counted_body runs, so the line before has to confirm that
  // it did.
  EXPECT_EQ(handed_access, Access::LoggedInUser);
}

TEST(Responder, AnswersOnlyOnce) {
  std::vector<Reply> replies;
  Responder responder([&](Reply reply) { replies.push_back(std::move(reply)); });
  // The first answer wins even when the second is of the other kind: the late rejection must
  // neither replace it nor reach the callback.
  responder.resolve("1");
  responder.reject("\"late\"");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_TRUE(replies[0].ok);
  EXPECT_EQ(replies[0].json, "1");
}

}  // namespace
}  // namespace tabulon::commands
