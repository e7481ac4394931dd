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

std::atomic<int> body_runs{0};

BodyResult<std::int64_t, CommandError> offset_body(CommandContext& context, std::int64_t value,
                                                   std::optional<std::uint32_t> step, LengthArgument length) {
  ++body_runs;
  if (context.window.label != "main") {
    return wire::unexpected(CommandError::incorrect_window("offset can only be called via the 'main' window"));
  }
  if (length.metres != 0.009000000000000001) return wire::unexpected(CommandError::x_only_mode());
  return value + step.value_or(100);
}

BodyResult<Unit, ErrorText> own_text_body(CommandContext&) { return wire::unexpected(ErrorText("Device port not found")); }
BodyResult<Unit, NeverFails> switch_body(CommandContext&, bool) { return {}; }
BodyResult<NoResult, NeverFails> leave_body(CommandContext&) { return {}; }
BodyResult<Unit, CommandError> throwing_body(CommandContext&) { throw std::runtime_error("disk on fire"); }
BodyResult<Unit, messages::ApplicationInitError> start_body(CommandContext&, bool) {
  ++body_runs;
  return {};
}

// Reads the count, yields, writes it back: only the model lock keeps concurrent calls from losing one.
BodyResult<Unit, CommandError> count_body(CommandContext& context, messages::Units units) {
  context.model->units = units;
  const std::uint32_t seen = context.model->camera_index.value_or(0);
  std::this_thread::sleep_for(std::chrono::microseconds(200));
  context.model->camera_index = seen + 1;
  return {};
}

constexpr auto kStart =
    command<Unit, messages::ApplicationInitError, bool>("start", {}, {"enabled"}, &start_body);
constexpr auto kCount =
    command<Unit, CommandError, messages::Units>("count", {Supplied::Model}, {"units"}, &count_body);
constexpr auto kOffset = command<std::int64_t, CommandError, std::int64_t, std::optional<std::uint32_t>, LengthArgument>(
    "offset", {}, {"value", "step_size", "length"}, &offset_body);
constexpr auto kOwnText = command<Unit, ErrorText>("own_text", {}, {}, &own_text_body);
constexpr auto kSwitch = command<Unit, NeverFails, bool>("switch", {}, {"enabled"}, &switch_body);
constexpr auto kLeave = command<NoResult, NeverFails>("leave", {}, {}, &leave_body);
constexpr auto kThrowing = command<Unit, CommandError>("throwing", {}, {}, &throwing_body);

class CommandTaskTest : public ::testing::Test {
 protected:
  template <class Entry>
  Reply serve(const Entry& entry, const char* payload, std::string window = "main") {
    InvokeCall call = recorder_.call(next_, std::string(entry.name), json_payload(payload), std::move(window));
    serve_command(entry, call, app_);
    const std::vector<Reply> replies = recorder_.replies(next_++);
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? Reply{} : replies.front();
  }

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

  EXPECT_EQ(serve(kCount, R"({"unit":"inches1Dp"})").json, "\"invalid args `units` for command `count`: command count missing required key units\"");
  EXPECT_FALSE(model->lock()->camera_index.has_value());

  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      InvokeCall call = recorder_.call(100 + i, "count", json_payload(R"({"units":"inches1Dp"})"));
      serve_command(kCount, call, app_);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(recorder_.replies(100 + i).size(), 1u);
  const auto locked = model->lock();
  EXPECT_EQ(locked->camera_index, std::optional<std::uint32_t>(kThreads));
  EXPECT_EQ(locked->units, messages::Units::Inches1Dp);
}

TEST_F(CommandTaskTest, ARefusalTakesTheFormOfTheCommandsError) {
  body_runs = 0;
  EXPECT_EQ(serve(kSwitch, R"({"enabled":1})").json,
            "\"invalid args `enabled` for command `switch`: invalid type: integer `1`, expected a boolean\"");
  // Where the error is an ApplicationInitError, refusals come as that object.
  EXPECT_EQ(serve(kStart, "{}").json,
            R"({"type":"frameworkRuntime","message":"invalid args `enabled` for command `start`: )"
            R"(command start missing required key enabled"})");
  EXPECT_EQ(body_runs, 0);
  EXPECT_TRUE(serve(kStart, R"({"enabled":true})").ok);
}

TEST(Responder, AnswersOnlyOnce) {
  std::vector<Reply> replies;
  Responder responder([&](Reply reply) { replies.push_back(std::move(reply)); });
  responder.resolve("1");
  responder.reject("\"late\"");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_TRUE(replies[0].ok);
  EXPECT_EQ(replies[0].json, "1");
}

}  // namespace
}  // namespace tabulon::commands
