// The page bridge's messages and the delivery of events to the pages that listen.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "shell/bridge/allowance.h"
#include "shell/bridge/listener_registry.h"
#include "shell/bridge/page_event_host.h"
#include "shell/bridge/page_messages.h"
#include "shell/bridge/page_outbox.h"
#include "shell/fakes.h"

namespace tabulon::shell::bridge {
namespace {

// Follows messages both ways between the back end and its pages. Texts from a page are parsed into
// invoke, listen, unlisten and emit messages, and answers and events are built as JSON texts.
// PageEventHost looks up who listens in ListenerRegistry and sends one message per listener to a
// PageSink. PageOutboxes holds those messages for a page until it takes a batch, and lets a newer
// message replace a waiting one with the same key. Allowance limits how many messages, and how
// many bytes, may be held at once.
TEST(PageMessages, ReadTheFourKinds) {
  auto invoke = parse_page_message(R"({"kind":"invoke","id":7,"cmd":"set_units","payload":{"units":"inches1Dp"}})");
  ASSERT_TRUE(invoke.has_value());
  const auto& call = std::get<InvokeMessage>(*invoke);
  EXPECT_EQ(call.id, 7u);
  EXPECT_EQ(call.cmd, "set_units");
  EXPECT_EQ(call.payload, wire::Json::parse(R"({"units":"inches1Dp"})"));

  // The largest 32-bit id is still accepted, and an invoke without a payload gets an empty object
  // rather than null.
  auto bare = parse_page_message(R"({"kind":"invoke","id":4294967295,"cmd":"quit"})");
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(std::get<InvokeMessage>(*bare).payload, wire::Json::object());

  auto listen = parse_page_message(R"({"kind":"listen","event":"units-updated","handler":3})");
  ASSERT_TRUE(listen.has_value());
  EXPECT_EQ(std::get<ListenMessage>(*listen).event, "units-updated");
  EXPECT_EQ(std::get<ListenMessage>(*listen).handler, 3u);
  // A listen may come without an id; the field then stays empty, which differs from an id of 0.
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
  // A reply id is returned only for an invoke whose id is valid: the text with an id but no kind
  // gets none. 4294967296 is one more than 32 bits hold, and 1e400 is more than a double holds,
  // which makes the whole message count as not JSON. An overlong kind is cut to 64 characters with
  // its full size added, here 1 << 20 = 1048576 bytes, so a page cannot blow up the error text.
  const std::vector<Case> cases{
      {"not json", "the message is not JSON", std::nullopt},
      {"[1]", "the message is not an object", std::nullopt},
      {R"({"id":1})", "kind is not a text", std::nullopt},
      {R"({"kind":"run"})", "unknown message kind `run`", std::nullopt},
      {R"({"kind":")" + std::string(1 << 20, 'r') + R"("})",
       "unknown message kind `" + std::string(64, 'r') + "\u2026[1048576 bytes]`", std::nullopt},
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
  // The value is passed as finished JSON, with its quotes, and goes into the message as it is;
  // quoting it again would turn it into a text within a text.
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
  // Must stay below the two members it is built from. It shares both with the test, which
  // registers listeners through one and reads deliveries from the other.
  PageEventHost host{listeners, pages};
};

TEST(PageEventHost, DeliversOnlyToListenersInPageOrderOneMessageEach) {
  HostFixture f;
  // Page 2 registers first on purpose: delivery goes by page number, and within page 1 handler 8
  // precedes 9.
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
  // Makes the send to page 1 fail. Page 2 comes after it and must get nothing, so the list of sent
  // messages stays empty.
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
  // One page drops its handler and the other page goes away altogether; both ways must end
  // delivery, and delivering to nobody still succeeds.
  f.listeners->unlisten(1, "units-updated", 1);
  f.listeners->forget_page(2);
  f.listeners->unlisten(3, "units-updated", 1);  // unknown page: nothing happens
  ASSERT_TRUE(f.host.deliver_to_pages("units-updated", "\"x\""));
  EXPECT_TRUE(f.pages->sent.empty());
}

TEST(PageEventHost, EveryPageSharesThePayloadAndOnlyStateEventsAndFaultsMayBeReplaced) {
  // Keeps the messages unjoined, so that the test can see the shared payload pointer and the
  // replacement key, which a finished text would hide.
  struct KeptPages : PageSink {
    std::vector<OutgoingMessage> sent;
    std::vector<PageId> open_pages() const override { return {1, 2}; }
    base::Expected<void, std::string> send(PageId, OutgoingMessage message) override {
      sent.push_back(std::move(message));
      return {};
    }
  };
  auto listeners = std::make_shared<ListenerRegistry>();
  auto pages = std::make_shared<KeptPages>();
  PageEventHost host{listeners, pages};
  listeners->listen(1, "position-updated", 4);
  listeners->listen(2, "position-updated", 5);
  listeners->listen(1, "hardware-error", 6);
  listeners->listen(1, "connected-device-changed", 7);
  const SharedJson position = shared_json(R"({"linearCorrectedPositions":[1.0,2.0]})");
  ASSERT_TRUE(host.deliver_shared_to_pages("position-updated", position));
  ASSERT_TRUE(host.deliver_to_pages("hardware-error", R"({"type":"ioError"})"));
  ASSERT_TRUE(host.deliver_to_pages("connected-device-changed", R"({"connectedDevice":null,"defaultDevice":null})"));
  // Two for the position, which both pages listen to, and one each for the fault and the device
  // change.
  ASSERT_EQ(pages->sent.size(), 4u);
  EXPECT_EQ(pages->sent[0].payload, position);  // the same text, not a copy
  EXPECT_EQ(pages->sent[1].payload, position);
  EXPECT_EQ(whole_message(pages->sent[1]), event_message(5, "position-updated", position->joined()));
  // The key joins handler and event, so a newer position replaces only the one waiting for the
  // same handler.
  EXPECT_EQ(pages->sent[0].latest_key, listener_key(4, "position-updated"));
  EXPECT_NE(pages->sent[0].latest_key, pages->sent[1].latest_key);          // each listener keeps its own
  EXPECT_EQ(pages->sent[2].latest_key, listener_key(6, "hardware-error"));  // only the newest fault is shown
  EXPECT_EQ(pages->sent[3].latest_key, "");                                 // something that happened: never replaced
}

// A page as the shell drives it: what it was handed, in order, and what it holds at the end: the
// last payload of each state event and every other message.
struct DrivenPage {
  explicit DrivenPage(PageId page) : id(page) {}

  PageId id;
  std::vector<std::string> received;
  std::map<std::string, std::string> state;
  std::vector<std::string> happened;
  std::vector<OutgoingMessage> held;
  // True from taking a batch until it has been handled; a page holds one batch at a time.
  bool holding = false;
  std::size_t most_waiting = 0;

  void take(PageOutboxes& outboxes) {
    // Measured before the batch is taken, because taking it empties the outbox and would hide the
    // peak.
    most_waiting = std::max(most_waiting, outboxes.waiting(id));
    if (holding) return;
    held = outboxes.take(id);
    // An empty batch is not held, so the next call tries again.
    holding = !held.empty();
  }
  // Handles the batch it holds, says so, and takes the next one.
  void handle(PageOutboxes& outboxes) {
    for (const OutgoingMessage& m : held) {
      received.push_back(whole_message(m));
      // A message with a key is state, where only the last value counts; one without a key is an
      // event or a reply, and each of those is kept.
      if (!m.latest_key.empty()) {
        state[m.latest_key] = m.payload->joined();
      } else {
        happened.push_back(whole_message(m));
      }
    }
    held.clear();
    holding = false;
    // Telling the outbox that the batch is done returns true when more has arrived meanwhile, and
    // only then is the next batch fetched.
    if (outboxes.taken(id)) take(outboxes);
  }
};

// The shell's side: each page's messages into its outbox.
class OutboxPages : public PageSink {
 public:
  PageOutboxes outboxes;
  std::vector<PageId> open_pages() const override { return {1, 2}; }
  base::Expected<void, std::string> send(PageId page, OutgoingMessage message) override {
    // The result, whether a hand-over has to be arranged, is not needed here because the tests
    // call take themselves.
    outboxes.push(page, std::move(message));
    return {};
  }
};

// Checks order but allows gaps, in one pass over the whole list. For the part a, c and the whole
// a, b, c the index goes 1, 1, 2 and ends at the part's size. An empty part passes.
bool is_subsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  std::size_t at = 0;
  for (const std::string& text : whole) {
    if (at < part.size() && part[at] == text) ++at;
  }
  return at == part.size();
}

TEST(PageOutboxes, APageThatFallsBehindEndsWithTheStateAFastOneHasAndEveryEvent) {
  auto listeners = std::make_shared<ListenerRegistry>();
  auto pages = std::make_shared<OutboxPages>();
  PageEventHost host{listeners, pages};
  for (PageId page : {1, 2}) {
    // Both pages use the same handler numbers, so their keys and message texts match and the two
    // records can be compared directly.
    listeners->listen(page, "position-updated", 10);
    listeners->listen(page, "free-measurement-updated", 11);
    listeners->listen(page, "connected-device-changed", 12);
  }
  DrivenPage fast(1);
  DrivenPage slow(2);
  constexpr int kLines = 1000;
  constexpr int kSlowEvery = 37;  // the slow page handles a batch only every 37th line
  for (int line = 0; line < kLines; ++line) {
    const std::string x = std::to_string(line);
    ASSERT_TRUE(host.deliver_to_pages("position-updated", R"({"linearCorrectedPositions":[)" + x + ",0.0]}"));
    ASSERT_TRUE(host.deliver_to_pages("free-measurement-updated", R"({"measurements":[{"type":"none"}],"n":)" + x + "}"));
    if (line % 50 == 7) {
      ASSERT_TRUE(host.deliver_to_pages("connected-device-changed", R"({"connectedDevice":null,"n":)" + x + "}"));
    }
    if (line % 70 == 3) {
      // Replies and channel messages are never replaced either.
      for (PageId page : {PageId{1}, PageId{2}}) {
        // The empty key keeps the reply from being replaced, and it carries no payload because its
        // text is already complete.
        ASSERT_TRUE(pages->send(page, {reply_message(static_cast<std::uint32_t>(line), true, "null"), nullptr, {}}));
      }
    }
    fast.take(pages->outboxes);
    fast.handle(pages->outboxes);
    // Called on every line, though it takes a batch only when the page holds none; otherwise it
    // just records how much is waiting.
    slow.take(pages->outboxes);
    if (line % kSlowEvery == 0) slow.handle(pages->outboxes);
  }
  while (slow.holding) slow.handle(pages->outboxes);
  // The loop above handles batches until taken reports nothing more, so the outbox must end up
  // empty.
  EXPECT_EQ(pages->outboxes.waiting(2), 0u);

  EXPECT_EQ(slow.state, fast.state);
  // The state comes from the final line, 999, although the slow page skipped most of the lines
  // before it.
  EXPECT_EQ(slow.state.at(listener_key(10, "position-updated")), R"({"linearCorrectedPositions":[999,0.0]})");
  EXPECT_EQ(slow.happened, fast.happened);
  EXPECT_EQ(fast.happened.size(), static_cast<std::size_t>(kLines / 50 + kLines / 70 + 1));
  // The slow page saw fewer messages, in the order they were sent.
  EXPECT_LT(slow.received.size(), fast.received.size() / 10);
  // Replacing may drop messages but must not reorder those that do arrive.
  EXPECT_TRUE(is_subsequence(slow.received, fast.received));
  // What waits for it stays bounded: one of each state event and what happened meanwhile.
  EXPECT_LE(slow.most_waiting, 2u + kSlowEvery / 50 + kSlowEvery / 70 + 2);
}

TEST(PageOutboxes, WaitingFaultsCollapseIntoTheNewestInItsPlaceAmongTheEventsThatAllArrive) {
  auto listeners = std::make_shared<ListenerRegistry>();
  auto pages = std::make_shared<OutboxPages>();
  PageEventHost host{listeners, pages};
  for (PageId page : {1, 2}) {
    listeners->listen(page, "hardware-error", 20);
    listeners->listen(page, "connected-device-changed", 21);
  }
  listeners->listen(1, "hardware-error", 22);  // a second listener keeps its own newest fault
  const auto fault = [](int n) {
    return R"({"type":"unrecognizedHardwareMessage","message":"junk-)" + std::to_string(n) + R"("})";
  };
  const std::string connected = R"({"connectedDevice":{"type":"vornixV3"},"defaultDevice":"a"})";
  const std::string gone = R"({"connectedDevice":null,"defaultDevice":"a"})";

  DrivenPage slow(1);
  ASSERT_TRUE(host.deliver_to_pages("hardware-error", fault(0)));
  slow.take(pages->outboxes);  // holds the first fault's batch; everything after waits
  ASSERT_TRUE(host.deliver_to_pages("hardware-error", fault(1)));
  ASSERT_TRUE(host.deliver_to_pages("connected-device-changed", connected));
  constexpr int kFlood = 10000;
  // Faults 2 to 9999 each replace the one waiting before them, separately for handlers 20 and 22,
  // so the queue does not grow with the flood.
  for (int n = 2; n < kFlood; ++n) ASSERT_TRUE(host.deliver_to_pages("hardware-error", fault(n)));
  ASSERT_TRUE(host.deliver_to_pages("connected-device-changed", gone));
  ASSERT_TRUE(pages->send(1, {reply_message(9, true, "null"), nullptr, {}}));
  EXPECT_EQ(pages->outboxes.waiting(1), 5u);  // two faults, two device changes, one reply

  // The first call finishes the batch with fault 0 and fetches the five waiting messages; the
  // second handles those.
  slow.handle(pages->outboxes);
  slow.handle(pages->outboxes);
  // A replacement does not inherit the old place. Fault 1 waited ahead of the connected message,
  // but the newest fault, 9999, was sent after it and so arrives after it, still ahead of the
  // disconnect.
  EXPECT_EQ(slow.received, (std::vector<std::string>{
                               event_message(20, "hardware-error", fault(0)),
                               event_message(22, "hardware-error", fault(0)),
                               event_message(21, "connected-device-changed", connected),
                               event_message(20, "hardware-error", fault(kFlood - 1)),
                               event_message(22, "hardware-error", fault(kFlood - 1)),
                               event_message(21, "connected-device-changed", gone),
                               reply_message(9, true, "null"),
                           }));
}

TEST(PageOutboxes, AHandOverIsAskedForOnceAndAGonePageKeepsNothing) {
  PageOutboxes outboxes;
  // True asks the caller to arrange a hand-over; this is the first message for an idle page.
  EXPECT_TRUE(outboxes.push(1, {"a", nullptr, {}}));
  EXPECT_FALSE(outboxes.push(1, {"b", nullptr, {}}));  // the hand-over is arranged already
  // One hand-over delivers both messages, which is why the second push did not ask for another.
  EXPECT_EQ(outboxes.take(1).size(), 2u);
  EXPECT_FALSE(outboxes.push(1, {"c", nullptr, {}}));  // the page holds a batch
  // A page that still holds a batch gets nothing more, and c stays waiting until taken is called.
  EXPECT_TRUE(outboxes.take(1).empty());
  // The page is done with its batch while c waits, so another hand-over is due.
  EXPECT_TRUE(outboxes.taken(1));
  EXPECT_EQ(outboxes.take(1).size(), 1u);
  // Nothing is left, so no hand-over is due and the page is idle again.
  EXPECT_FALSE(outboxes.taken(1));

  EXPECT_TRUE(outboxes.push(2, {"x", nullptr, {}}));
  // Drops what waited for the page together with the hand-over that was still to come.
  outboxes.forget(2);
  EXPECT_EQ(outboxes.waiting(2), 0u);
  EXPECT_TRUE(outboxes.take(2).empty());
}

TEST(Allowance, APlaceIsGivenBackWhenItsLastCopyGoesAndNoneIsGivenBeyondTheCountOrTheSize) {
  // At most two places and ten bytes in all. Both limits apply: 4 + 6 fills them together.
  auto allowance = std::make_shared<Allowance>(Bound{2, 10});
  Place four = allowance->take(4);
  Place six = allowance->take(6);
  ASSERT_TRUE(four && six);
  EXPECT_FALSE(allowance->take(0));  // the count
  six.reset();
  // One place is free again, but 4 + 7 = 11 bytes would pass the limit of 10.
  EXPECT_FALSE(allowance->take(7));  // the size
  Place copy = four;
  // Only one of two copies goes, so the 4 bytes stay counted. The next 6 just fit, and they use up
  // the second place.
  four.reset();
  Place last = allowance->take(6);
  EXPECT_TRUE(last);
  EXPECT_FALSE(allowance->take(0));  // the copy still holds its place
  copy.reset();
  // With the last copy of the four gone, only the place of 6 bytes is counted.
  EXPECT_EQ(allowance->held().count, 1u);
  EXPECT_EQ(allowance->held().bytes, 6u);
  EXPECT_FALSE(allowance->take(11));  // larger than the whole bound, with room for one more

  // A place may outlive its owner's hold on the allowance (a page that went while its answer waited).
  allowance.reset();
  last.reset();
}

TEST(PageOutboxes, AMessagesPlaceIsHeldUntilItIsTakenReplacedOrForgottenWithItsPage) {
  const auto allowance = std::make_shared<Allowance>(Bound{10, 100});
  PageOutboxes outboxes;
  // The last field is the place, which travels with the message and is given back when the message
  // is destroyed.
  outboxes.push(1, {"state 1", nullptr, "key", allowance->take(1)});
  outboxes.push(1, {"state 2", nullptr, "key", allowance->take(1)});
  outboxes.push(1, {"reply", nullptr, {}, allowance->take(1)});
  EXPECT_EQ(allowance->held().count, 2u);  // the replaced one gave its place back
  {
    // The inner scope ends the batch's life before the next check; handing messages over does not
    // free their places, destroying them does.
    const std::vector<OutgoingMessage> batch = outboxes.take(1);
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(allowance->held().count, 2u);  // handed over: held by the batch the page holds
  }
  EXPECT_EQ(allowance->held().count, 0u);
  outboxes.taken(1);
  outboxes.push(1, {"reply", nullptr, {}, allowance->take(1)});
  // The reply was never taken, so its place has to come back when the page's waiting messages are
  // dropped.
  outboxes.forget(1);
  EXPECT_EQ(allowance->held().count, 0u);
}

TEST(PageOutboxes, RefusalsThatFollowOneAnotherWithOneAnswerWaitAsOneMessageInTheirPlace) {
  const std::string busy = R"("too many")";
  PageOutboxes outboxes;
  outboxes.push(1, {"first", nullptr, {}});
  ASSERT_EQ(outboxes.take(1).size(), 1u);  // the page holds a batch: what follows waits
  // Neighbouring ids join into ranges: 5, 6 and 7 become [5,7], while 9 starts its own range
  // because 8 is missing.
  for (const std::uint32_t id : {5u, 6u, 7u, 9u}) outboxes.push(1, refusal(id, busy));
  // Another answer cannot share the message, so this one starts a new one. The reply on the next
  // line likewise ends the run, and the busy refusals after it do not join the earlier ones, which
  // keeps everything in its order.
  outboxes.push(1, refusal(10, R"("unreadable")"));
  outboxes.push(1, {"reply", nullptr, {}});
  outboxes.push(1, refusal(11, busy));
  outboxes.push(1, refusal(UINT32_MAX, busy));
  outboxes.push(1, refusal(0, busy));  // ids go round: no range wraps
  // The first busy run, the unreadable one, the reply and the second busy run.
  EXPECT_EQ(outboxes.waiting(1), 4u);
  // One first message, four busy, one unreadable, one reply and three more busy make 10, although
  // far fewer messages wait.
  EXPECT_EQ(outboxes.mark(1), 10u);  // each counts as sent
  outboxes.taken(1);
  std::vector<std::string> texts;
  for (const OutgoingMessage& m : outboxes.take(1)) texts.push_back(whole_message(m));
  EXPECT_EQ(texts, (std::vector<std::string>{refused_message({{5, 7}, {9, 9}}, busy),
                                             refused_message({{10, 10}}, R"("unreadable")"), "reply",
                                             refused_message({{11, 11}, {UINT32_MAX, UINT32_MAX}, {0, 0}}, busy)}));
  EXPECT_EQ(refused_message({{5, 7}, {9, 9}}, busy), R"({"kind":"refused","ids":[[5,7],[9,9]],"value":"too many"})");
}

TEST(PageOutboxes, WhatWasSentCountsAsTakenOnceTheBatchHoldingItOrItsReplacementIs) {
  using Clock = std::chrono::steady_clock;
  using namespace std::chrono_literals;
  const Clock::time_point past{};  // a deadline that has come: nothing waits
  // Three different moments, so that each result shows which batch set it.
  const Clock::time_point t1 = past + 10s;
  const Clock::time_point t2 = past + 11s;
  const Clock::time_point t3 = past + 12s;
  PageOutboxes outboxes;
  EXPECT_EQ(outboxes.mark(1), 0u);
  EXPECT_EQ(outboxes.taken_at(1, 0, Clock::now() + 60s), std::nullopt);  // nothing sent: no wait

  outboxes.push(1, {"a", nullptr, {}});
  // A mark is the number of messages sent to the page so far; it counts as reached once the page
  // has taken everything up to it.
  const auto a = outboxes.mark(1);
  ASSERT_EQ(outboxes.take(1).size(), 1u);
  outboxes.push(1, {"b", nullptr, {}});  // waits behind the batch the page holds
  const auto b = outboxes.mark(1);
  EXPECT_EQ(outboxes.taken_at(1, a, past), std::nullopt);  // handed over, not taken yet
  EXPECT_TRUE(outboxes.taken(1, t1));
  EXPECT_EQ(outboxes.taken_at(1, a, past), t1);
  // The first batch was taken, but b was sent after that batch was handed over and still waits, so
  // its mark is not reached.
  EXPECT_EQ(outboxes.taken_at(1, b, past), std::nullopt);
  ASSERT_EQ(outboxes.take(1).size(), 1u);
  EXPECT_FALSE(outboxes.taken(1, t2));
  EXPECT_EQ(outboxes.taken_at(1, b, past), t2);

  // A state replaced while it waited is taken with the newer one.
  outboxes.push(1, {"state 1", nullptr, "key"});
  const auto replaced = outboxes.mark(1);
  outboxes.push(1, {"state 2", nullptr, "key"});
  ASSERT_EQ(outboxes.take(1).size(), 1u);
  outboxes.taken(1, t3);
  // State 1 never reaches the page itself, yet a wait for its mark must end, so it takes the
  // moment of the batch that held state 2.
  EXPECT_EQ(outboxes.taken_at(1, replaced, past), t3);

  // A page that goes is waited for no longer.
  outboxes.push(2, {"x", nullptr, {}});
  const auto x = outboxes.mark(2);
  outboxes.forget(2);
  // The result comes at once, without using up the 60 seconds, because a page that is gone can
  // never take anything.
  EXPECT_EQ(outboxes.taken_at(2, x, Clock::now() + 60s), std::nullopt);
}

TEST(PageOutboxes, AWaitForWhatWasSentEndsWhenThePageTakesIt) {
  using namespace std::chrono_literals;
  PageOutboxes outboxes;
  outboxes.push(1, {"status", nullptr, {}});
  const auto mark = outboxes.mark(1);
  ASSERT_EQ(outboxes.take(1).size(), 1u);
  // A made-up moment far from the real clock: the wait must return what taken was given, not the
  // time at which it woke up.
  const auto taken = std::chrono::steady_clock::time_point{} + 5s;
  // The page answers a moment later, most likely while the wait below has begun (in either
  // order the wait gives the moment); the bound is only against a hang.
  std::thread page([&] {
    std::this_thread::sleep_for(50ms);
    outboxes.taken(1, taken);
  });
  EXPECT_EQ(outboxes.taken_at(1, mark, std::chrono::steady_clock::now() + 60s), taken);
  // The thread uses outboxes by reference, so it has to finish before the test's locals are
  // destroyed.
  page.join();
}

}  // namespace
}  // namespace tabulon::shell::bridge
