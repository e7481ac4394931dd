// The page bridge's messages and the delivery of events to the pages that listen.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shell/bridge/listener_registry.h"
#include "shell/bridge/page_event_host.h"
#include "shell/bridge/page_messages.h"
#include "shell/fakes.h"

namespace tabulon::shell::bridge {
namespace {

TEST(PageMessages, ReadTheFourKinds) {
  auto invoke = parse_page_message(R"({"kind":"invoke","id":7,"cmd":"set_units","payload":{"units":"inches1Dp"}})");
  ASSERT_TRUE(invoke.has_value());
  const auto& call = std::get<InvokeMessage>(*invoke);
  EXPECT_EQ(call.id, 7u);
  EXPECT_EQ(call.cmd, "set_units");
  EXPECT_EQ(call.payload, wire::Json::parse(R"({"units":"inches1Dp"})"));

  auto bare = parse_page_message(R"({"kind":"invoke","id":4294967295,"cmd":"quit"})");
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(std::get<InvokeMessage>(*bare).payload, wire::Json::object());

  auto listen = parse_page_message(R"({"kind":"listen","event":"units-updated","handler":3})");
  ASSERT_TRUE(listen.has_value());
  EXPECT_EQ(std::get<ListenMessage>(*listen).event, "units-updated");
  EXPECT_EQ(std::get<ListenMessage>(*listen).handler, 3u);
  EXPECT_EQ(std::get<ListenMessage>(*listen).id, std::nullopt);
  auto answered = parse_page_message(R"({"kind":"listen","event":"units-updated","handler":3,"id":4})");
  ASSERT_TRUE(answered.has_value());
  EXPECT_EQ(std::get<ListenMessage>(*answered).id, std::optional<std::uint32_t>(4));
  EXPECT_TRUE(std::holds_alternative<UnlistenMessage>(
      *parse_page_message(R"({"kind":"unlisten","event":"units-updated","handler":3})")));
  auto emit = parse_page_message(R"({"kind":"emit","event":"x","payload":[1,"two"]})");
  ASSERT_TRUE(emit.has_value());
  EXPECT_EQ(std::get<EmitMessage>(*emit).payload, wire::Json::parse(R"([1,"two"])"));
}

TEST(PageMessages, RefuseMalformedTextsAndKeepTheInvokesIdToAnswer) {
  struct Case {
    std::string text;
    std::string reason;
    std::optional<std::uint32_t> reply_id;
  };
  const std::vector<Case> cases{
      {"not json", "the message is not JSON", std::nullopt},
      {"[1]", "the message is not an object", std::nullopt},
      {R"({"id":1})", "kind is not a text", std::nullopt},
      {R"({"kind":"run"})", "unknown message kind `run`", std::nullopt},
      {R"({"kind":"invoke","id":-1,"cmd":"quit"})", "id is not an unsigned 32-bit number", std::nullopt},
      {R"({"kind":"invoke","id":4294967296,"cmd":"quit"})", "id is not an unsigned 32-bit number", std::nullopt},
      {R"({"kind":"invoke","id":1.5,"cmd":"quit"})", "id is not an unsigned 32-bit number", std::nullopt},
      {R"({"kind":"invoke","id":"1","cmd":"quit"})", "id is not an unsigned 32-bit number", std::nullopt},
      {R"({"kind":"invoke","id":1})", "cmd is not a text", 1},
      {R"({"kind":"invoke","id":2,"cmd":"x","payload":{"a":1e400}})", "the message is not JSON", 2},
      {R"({"kind":"invoke","id":3,"cmd":"x","payload":{"a":[1,}})", "the message is not JSON", 3},
      // The id is read from the text even when the broken part comes before it.
      {R"( { "payload" : {"a":[1e400, "}"]} , "kind":"invoke", "id" : 4 })", "the message is not JSON", 4},
      {R"({"kind":"listen","event":"x"})", "missing handler", std::nullopt},
      {R"({"kind":"listen","event":"x","handler":1,"id":-1})", "id is not an unsigned 32-bit number", std::nullopt},
      {R"({"kind":"listen","event":5,"handler":1})", "event is not a text", std::nullopt},
      {R"({"kind":"listen","event":"x","handler":1,"a":1e400})", "the message is not JSON", std::nullopt},
  };
  for (const Case& c : cases) {
    auto parsed = parse_page_message(c.text);
    ASSERT_FALSE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed.error().reason, c.reason) << c.text;
    EXPECT_EQ(parsed.error().reply_id, c.reply_id) << c.text;
  }
}

TEST(PageMessages, BackEndMessagesCarryJsonAsData) {
  EXPECT_EQ(reply_message(3, false, R"("Operation not permitted in X-only mode")"),
            R"({"kind":"reply","id":3,"ok":false,"value":"Operation not permitted in X-only mode"})");
  EXPECT_EQ(reply_message(4, true, "null"), R"({"kind":"reply","id":4,"ok":true,"value":null})");
  // A payload holding quotes, a script end tag and a line separator stays inside its JSON string.
  const std::string payload = R"({"type":"unrecognizedHardwareMessage","message":"a\"</script>\u2028"})";
  const std::string event = event_message(9, "hardware-error", payload);
  EXPECT_EQ(wire::Json::parse(event)["payload"], wire::Json::parse(payload));
  EXPECT_EQ(wire::Json::parse(event)["handler"], 9);
  EXPECT_EQ(callback_message(17, R"({"index":0,"end":true})"),
            R"({"kind":"callback","id":17,"payload":{"index":0,"end":true}})");
}

using test::FakePages;

struct HostFixture {
  std::shared_ptr<ListenerRegistry> listeners = std::make_shared<ListenerRegistry>();
  std::shared_ptr<FakePages> pages = std::make_shared<FakePages>();
  PageEventHost host{listeners, pages};
};

TEST(PageEventHost, DeliversOnlyToListenersInPageOrderOneMessageEach) {
  HostFixture f;
  f.listeners->listen(2, "units-updated", 5);
  f.listeners->listen(1, "units-updated", 8);
  f.listeners->listen(1, "units-updated", 9);
  f.listeners->listen(1, "units-updated", 9);  // a repeated registration counts once
  f.listeners->listen(2, "position-updated", 6);

  ASSERT_TRUE(f.host.deliver_to_pages("units-updated", R"("inches1Dp")"));
  ASSERT_TRUE(f.host.deliver_to_pages("enable-user-management", "true"));  // nobody listens: success
  const std::vector<std::pair<PageId, std::string>> expected{
      {1, event_message(8, "units-updated", R"("inches1Dp")")},
      {1, event_message(9, "units-updated", R"("inches1Dp")")},
      {2, event_message(5, "units-updated", R"("inches1Dp")")},
  };
  EXPECT_EQ(f.pages->sent, expected);
}

TEST(PageEventHost, AFailedDeliveryStopsTheRestAndIsReturned) {
  HostFixture f;
  f.listeners->listen(1, "units-updated", 1);
  f.listeners->listen(2, "units-updated", 2);
  f.pages->refusing = 1;
  auto delivered = f.host.deliver_to_pages("units-updated", "\"x\"");
  ASSERT_FALSE(delivered.has_value());
  EXPECT_EQ(delivered.error(), "the event loop has ended");
  EXPECT_TRUE(f.pages->sent.empty());
}

TEST(PageEventHost, UnlistenAndAGonePageStopDeliveries) {
  HostFixture f;
  f.listeners->listen(1, "units-updated", 1);
  f.listeners->listen(2, "units-updated", 2);
  f.listeners->unlisten(1, "units-updated", 1);
  f.listeners->forget_page(2);
  f.listeners->unlisten(3, "units-updated", 1);  // unknown page: nothing happens
  ASSERT_TRUE(f.host.deliver_to_pages("units-updated", "\"x\""));
  EXPECT_TRUE(f.pages->sent.empty());
}

}  // namespace
}  // namespace tabulon::shell::bridge
