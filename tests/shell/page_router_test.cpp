// The bridge's router, without a display: each kind of page message reaches its handler, the
// windows' permissions are checked, and every invoke with an id gets exactly one reply.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "config/window_permissions.h"
#include "shell/bridge/page_bounds.h"
#include "shell/bridge/page_router.h"
#include "shell/fakes.h"
#include "wire/json_writer.h"

namespace tabulon::shell::bridge {
namespace {

using test::FakePages;
using Sent = std::vector<std::pair<PageId, std::string>>;

// One call of the shell operation callback, as the fixture records it. The name and the payload
// are held by value, so a record outlives the message it came from, and the defaulted equality
// lets a test compare the whole list of runs at once.
struct ShellOperationRun {
  PageId page;
  std::string operation;
  wire::Json payload;
  bool operator==(const ShellOperationRun&) const = default;
};

// The router over fake pages, a dispatcher that keeps the calls it is handed and shell operations
// that answer what the test sets.
struct RouterFixture {
  // Members are built in the order they are declared: the event host takes the registry and the
  // pages, and the router takes all three. The router's callbacks also use the operation fields
  // and the clock, so these stand above it.
  std::shared_ptr<ListenerRegistry> listeners = std::make_shared<ListenerRegistry>();
  std::shared_ptr<FakePages> pages = std::make_shared<FakePages>();
  std::shared_ptr<PageEventHost> events = std::make_shared<PageEventHost>(listeners, pages);

  commands::DispatchOutcome outcome = commands::DispatchOutcome::Handled;
  // A call kept here still owns its responder, so its invoke stays unanswered for as long as the
  // test holds it. Clearing or erasing an entry counts as releasing the call, which is how the
  // tests bring about an ending without an answer.
  std::vector<commands::InvokeCall> calls;
  // Three answers are possible: a text is JSON and resolves the invoke, an unexpected text rejects
  // it, and nullopt stands for a window that has gone, where no reply is sent.
  std::optional<base::Expected<std::string, std::string>> operation_result = std::string("null");
  std::vector<ShellOperationRun> operations;

  // The time the router's log limits see; moved by the test.
  std::chrono::steady_clock::time_point now{};

  // The callbacks capture this fixture by its address, so each test builds its own in place. A
  // copied or moved fixture would have a router still writing into the old one.
  PageRouter router{config::window_permissions(), listeners, pages, events,
                    [this](PageId page, std::string_view operation, const wire::Json& payload) {
                      operations.push_back({page, std::string(operation), payload});
                      return operation_result;
                    },
                    [this] { return now; }};

  RouterFixture() {
    // The call is kept whatever outcome is returned. With NotHandled the router answers while the
    // test still holds the responder, and releasing that call afterwards must not add a second
    // reply.
    router.set_dispatch([this](commands::InvokeCall call) {
      calls.push_back(std::move(call));
      return outcome;
    });
  }

  // The label and the page number are independent: the label is what the permissions are looked up
  // by, and the page number is where replies go and whose listeners and bounds count. A test can
  // therefore post as "main" from several pages.
  void post(const std::string& text, std::string label = "main", PageId page = 1, bool own_page = true) {
    router.on_message(PostingPage{page, std::move(label), own_page}, text);
  }
  // The command is pasted into the JSON without escaping, so it must hold no quotes or
  // backslashes. Names that need escaping are built through wire::Json instead, and the same goes
  // for the event name in listen.
  void invoke(std::uint32_t id, PageId page = 1, const std::string& cmd = "set_units") {
    post(R"({"kind":"invoke","id":)" + std::to_string(id) + R"(,"cmd":")" + cmd + R"(","payload":{}})", "main", page);
  }
  // Without an id the field is left out altogether, which makes a listen that asks for no answer:
  // it is registered or refused without a reply.
  void listen(const std::string& event, std::uint32_t handler, std::optional<std::uint32_t> id, PageId page = 1) {
    post(R"({"kind":"listen","event":")" + event + R"(","handler":)" + std::to_string(handler) +
             (id ? R"(,"id":)" + std::to_string(*id) : std::string()) + "}",
         "main", page);
  }
};

// Only the end of a line is compared, so its level and target do not matter. Callers ask whether
// there is any such line and not how many, since the log limits decide how many records are
// written.
std::vector<std::string> refused_beyond_bound_lines(const std::vector<std::string>& log) {
  std::vector<std::string> lines;
  for (const std::string& line : log) {
    if (line.ends_with("refused what a page asked beyond its bound")) lines.push_back(line);
  }
  return lines;
}

TEST(PageRouter, AnInvokeReachesTheDispatcherAndItsAnswerIsTheOneReply) {
  RouterFixture f;
  f.post(R"({"kind":"invoke","id":7,"cmd":"set_units","payload":{"units":"inches1Dp"}})", "main", 2);
  ASSERT_EQ(f.calls.size(), 1u);
  // This refers into the fixture's vector, so it must not be used once the calls are cleared
  // below.
  commands::InvokeCall& call = f.calls[0];
  EXPECT_EQ(call.command, "set_units");
  EXPECT_EQ(std::get<wire::Json>(call.payload), wire::Json::parse(R"({"units":"inches1Dp"})"));
  EXPECT_EQ(call.window.label, "main");
  EXPECT_TRUE(f.pages->take().empty());  // answered when the command answers, not before

  // The responder takes JSON text and not plain words, so the message is encoded first. The
  // expected reply goes to page 2, the page that posted, although its label is "main".
  call.responder.reject(wire::json_string("Operation not permitted in X-only mode"));
  EXPECT_EQ(f.pages->take(), (Sent{{2, reply_message(7, false, R"("Operation not permitted in X-only mode")")}}));
  f.calls.clear();  // the answered call released: nothing more
  EXPECT_TRUE(f.pages->take().empty());
}

TEST(PageRouter, ACallReleasedUnansweredOrNotHandledIsAnsweredByTheShell) {
  RouterFixture f;
  f.post(R"({"kind":"invoke","id":8,"cmd":"connect","payload":{}})");
  // Destroying the call with its responder unused is what produces the reply, so the clear has to
  // come before the pages are read.
  f.calls.clear();
  EXPECT_EQ(f.pages->take(), (Sent{{1, reply_message(8, false, R"("command connect ended without an answer")")}}));

  f.outcome = commands::DispatchOutcome::NotHandled;
  f.post(R"({"kind":"invoke","id":9,"cmd":"Quit"})");
  f.calls.clear();
  EXPECT_EQ(f.pages->take(), (Sent{{1, reply_message(9, false, R"("Command Quit not found")")}}));

  // Without a dispatcher every command is unknown.
  PageRouter bare(config::window_permissions(), f.listeners, f.pages, f.events, nullptr);
  // The null operation callback is not reached here, because "quit" is a command and not a
  // "plugin:" operation.
  bare.on_message(PostingPage{1, "main", true}, R"({"kind":"invoke","id":10,"cmd":"quit"})");
  EXPECT_EQ(f.pages->take(), (Sent{{1, reply_message(10, false, R"("Command quit not found")")}}));
}

TEST(PageRouter, ShellOperationsAreCheckedAgainstThePermissionsThenRunOnTheCallersWindow) {
  // In the case that is not granted, the operation is set to succeed on purpose: if the check let
  // it through, a resolved reply would show up beside the run count and fail the case twice over.
  struct Case {
    std::string name;
    std::string text;
    std::optional<base::Expected<std::string, std::string>> result;
    bool runs;
    Sent replies;
  };
  const std::vector<Case> cases{
      {"allowed",
       R"({"kind":"invoke","id":1,"cmd":"plugin:app|version"})",
       std::string(R"("1.2.5")"),
       true,
       {{1, reply_message(1, true, R"("1.2.5")")}}},
      {"rejected by the operation",
       R"({"kind":"invoke","id":2,"cmd":"plugin:window|set_size","payload":{"width":0}})",
       base::unexpected(std::string("`width` is out of range")),
       true,
       {{1, reply_message(2, false, R"("`width` is out of range")")}}},
      {"not granted",
       R"({"kind":"invoke","id":3,"cmd":"plugin:window|close"})",
       std::string("null"),
       false,
       {{1, reply_message(3, false, R"("Command plugin:window|close not allowed by ACL")")}}},
      {"the window has gone", R"({"kind":"invoke","id":4,"cmd":"plugin:window|center"})", std::nullopt, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fixture for each case keeps the recorded runs and replies of one case out of the
    // next.
    RouterFixture f;
    f.operation_result = c.result;
    f.post(c.text);
    EXPECT_TRUE(f.calls.empty());  // never the dispatcher's
    EXPECT_EQ(f.operations.size(), c.runs ? 1u : 0u);
    EXPECT_EQ(f.pages->take(), c.replies);
  }
  RouterFixture f;
  f.post(R"({"kind":"invoke","id":5,"cmd":"plugin:window|set_size","payload":{"width":640,"height":480}})", "main", 2);
  // The operation gets the number of the page that posted, here 2, and the payload as it was sent,
  // with the "plugin:" name left whole.
  EXPECT_EQ(f.operations, (std::vector<ShellOperationRun>{
                              {2, "plugin:window|set_size", wire::Json::parse(R"({"width":640,"height":480})")}}));
}

TEST(PageRouter, ListenersAreRegisteredOnlyForLegalNamesFromGrantedWindows) {
  RouterFixture f;
  f.post(R"({"kind":"listen","event":"units-updated","handler":3,"id":11})");
  f.post(R"({"kind":"listen","event":"units-updated","handler":4})");
  EXPECT_EQ(f.pages->take(), (Sent{{1, reply_message(11, true, "null")}}));
  // Handlers of one event are kept in the order they were registered, and the one posted without
  // an id is there too, though only id 11 was answered.
  EXPECT_EQ(f.listeners->handlers(1, "units-updated"), (std::vector<std::uint32_t>{3, 4}));

  // Three refusals follow but only two replies: an illegal name, a window without the grant, and
  // an illegal name without an id, for which there is nothing to answer.
  f.post(R"({"kind":"listen","event":"no spaces allowed","handler":5,"id":12})");
  f.post(R"({"kind":"listen","event":"units-updated","handler":6,"id":13})", "elsewhere", 2);
  f.post(R"({"kind":"listen","event":"no spaces allowed","handler":7})");
  EXPECT_EQ(
      f.pages->take(),
      (Sent{
          {1,
           reply_message(
               12, false,
               R"("illegal event name `no spaces allowed`: only letters, digits, `-`, `/`, `:` and `_` are allowed")")},
          {2, reply_message(13, false, R"("Command plugin:event|listen not allowed by ACL")")}}));
  EXPECT_TRUE(f.listeners->handlers(1, "no spaces allowed").empty());
  EXPECT_TRUE(f.listeners->handlers(2, "units-updated").empty());

  // Unlisten takes away just the handler it names, so 4 stays, and it sends no reply.
  f.post(R"({"kind":"unlisten","event":"units-updated","handler":3})");
  EXPECT_EQ(f.listeners->handlers(1, "units-updated"), (std::vector<std::uint32_t>{4}));
  EXPECT_TRUE(f.pages->take().empty());
}

TEST(PageRouter, APagesEventReachesTheListeningPagesWhenItsNameIsLegal) {
  RouterFixture f;
  // Registered straight in the registry, so no listen reply mixes with the events checked below.
  // The listener is on page 2 and the emits come from page 1, which shows that an event crosses
  // between pages.
  f.listeners->listen(2, "calibration-note", 21);
  f.post(R"({"kind":"emit","event":"calibration-note","payload":{"cell":[1,2]}})");
  f.post(R"({"kind":"emit","event":"not legal!","payload":1})");
  // The name is legal and has a listener, so only the missing grant of the "elsewhere" window
  // keeps this payload from page 2.
  f.post(R"({"kind":"emit","event":"calibration-note","payload":2})", "elsewhere");
  EXPECT_EQ(f.pages->take(), (Sent{{2, event_message(21, "calibration-note", R"({"cell":[1,2]})")}}));
}

TEST(PageRouter, ARefusalQuotesALongNameByItsFirstBytesAndItsLength) {
  // 1 << 20 is 1048576 bytes, the length the shortened names report.
  const std::string huge(1 << 20, 'x');
  const auto message = [](wire::Json fields) { return fields.dump(); };
  RouterFixture f;
  f.outcome = commands::DispatchOutcome::NotHandled;
  f.post(message({{"kind", "invoke"}, {"id", 1}, {"cmd", huge}}));
  // The cut counts the prefix: "plugin:" is 7 bytes, so 57 of the x's fill up the 64 that are
  // quoted, and the length reported is 1048576 + 7 = 1048583.
  f.post(message({{"kind", "invoke"}, {"id", 2}, {"cmd", "plugin:" + huge}}));
  // The "!" makes the name illegal and adds one byte, hence 1048577. It lies far beyond the cut,
  // so the name has to be checked whole and shortened only for the message.
  f.post(message({{"kind", "listen"}, {"event", huge + "!"}, {"handler", 3}, {"id", 3}}));
  const std::string cut = "\u2026[1048576 bytes]";
  EXPECT_EQ(f.pages->take(),
            (Sent{{1, reply_message(1, false, wire::json_string("Command " + std::string(64, 'x') + cut + " not found"))},
                  {1, reply_message(2, false, wire::json_string("Command plugin:" + std::string(57, 'x') +
                                                                "\u2026[1048583 bytes] not allowed by ACL"))},
                  {1, reply_message(3, false,
                                    wire::json_string("illegal event name `" + std::string(64, 'x') +
                                                      "\u2026[1048577 bytes]`: only letters, digits, `-`, `/`, `:` "
                                                      "and `_` are allowed"))}}));
  EXPECT_TRUE(f.operations.empty());
}

TEST(PageRouter, ForeignPagesAreIgnoredAndMalformedInvokesAnsweredWithTheirReason) {
  RouterFixture f;
  test::CapturedLog& log = test::CapturedLog::instance();
  // The captured log is one instance shared by the tests, so what earlier ones left is taken out
  // before this one compares the lines exactly.
  log.take();
  f.post(R"({"kind":"invoke","id":1,"cmd":"quit"})", "main", 1, false);
  f.post(R"({"kind":"listen","event":"units-updated","handler":1,"id":2})", "main", 1, false);
  EXPECT_TRUE(f.calls.empty());
  EXPECT_TRUE(f.listeners->handlers(1, "units-updated").empty());
  EXPECT_TRUE(f.pages->take().empty());

  f.post(R"({"kind":"invoke","id":3})");
  // This has neither a handler nor an id, so it leaves a log line but no reply, while the invoke
  // before it can be answered because its id 3 was readable.
  f.post(R"({"kind":"listen","event":"x"})");
  EXPECT_EQ(f.pages->take(), (Sent{{1, refused_message({{3, 3}}, R"("cmd is not a text")")}}));
  EXPECT_EQ(log.take(),
            (std::vector<std::string>{
                "WARN  tabulon_lib::shell: dropped a bridge message from a page that is not one of the program's own",
                "WARN  tabulon_lib::shell: dropped a bridge message from a page that is not one of the program's own",
                "WARN  tabulon_lib::shell: refused a malformed bridge message",
                "WARN  tabulon_lib::shell: refused a malformed bridge message",
            }));
}

// A page can post what it may not without end: each kind of refusal has the first records of an
// interval in the log, and the others are counted in one line once the interval is over.
TEST(PageRouter, APageFloodingRefusedMessagesCostsTheLogABoundedNumberOfLines) {
  RouterFixture f;
  test::CapturedLog& log = test::CapturedLog::instance();
  log.take();
  const std::vector<std::string> refused = {
      R"({"kind":"invoke"})",                                            // malformed
      R"({"kind":"listen","event":"not a name!","handler":1})",          // an illegal listener
      R"({"kind":"emit","event":"not a name!","payload":null})",         // an illegal emit
  };
  // The clock does not move during the loop, so all 4000 messages fall into one interval.
  for (int i = 0; i < 1000; ++i) {
    for (const std::string& message : refused) f.post(message);
    f.post(R"({"kind":"invoke","id":1,"cmd":"quit"})", "main", 1, false);  // from a page not the program's
  }
  const auto count = [](const std::vector<std::string>& lines, const std::string& text) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.ends_with(text); });
  };
  std::vector<std::string> lines = log.take();
  const std::vector<std::string> kinds = {"refused a malformed bridge message", "refused an event listener",
                                          "refused an event from a page",
                                          "dropped a bridge message from a page that is not one of the program's own"};
  // The total as well as the count of each kind is checked: four kinds with a full burst each
  // means that no kind uses up another's allowance and that no other lines were written.
  EXPECT_EQ(lines.size(), kinds.size() * kRefusedMessageLogLimit.burst) << lines.size();
  for (const std::string& kind : kinds) EXPECT_EQ(count(lines, kind), kRefusedMessageLogLimit.burst) << kind;

  // Once the interval is over, the next message of any kind tells what each left out.
  f.now += kRefusedMessageLogLimit.interval;
  // A proper invoke that adds no refusal of its own, so the lines taken next are just the
  // summaries, one for each kind.
  f.invoke(2);
  lines = log.take();
  EXPECT_EQ(lines.size(), kinds.size()) << lines.size();
  for (const std::string& kind : kinds) EXPECT_EQ(count(lines, kind + " records left out of the log"), 1) << kind;
}

TEST(PageRouter, ChannelMessagesCarryTheirIndexAndStopWhenThePageHasGone) {
  RouterFixture f;
  f.post(R"({"kind":"invoke","id":1,"cmd":"poll_ports","payload":{"channel":"__CHANNEL__:30"}})");
  ASSERT_EQ(f.calls.size(), 1u);
  // The host is held by its own shared pointer, apart from the call that brought it.
  const std::shared_ptr<commands::ChannelHost> channels = f.calls[0].channels;
  ASSERT_NE(channels, nullptr);
  EXPECT_TRUE(channels->send(30, R"(["/dev/ttyUSB0"])"));
  EXPECT_TRUE(channels->send(31, "1"));
  channels->end(30);
  // Each callback id counts from 0 on its own, so 31 starts again at 0. The end of a channel uses
  // up an index like a message does: 30 has sent index 0, so its end carries 1.
  EXPECT_EQ(f.pages->take(), (Sent{{1, callback_message(30, R"({"index":0,"message":["/dev/ttyUSB0"]})")},
                                   {1, callback_message(31, R"({"index":0,"message":1})")},
                                   {1, callback_message(30, R"({"index":1,"end":true})")}}));
  f.pages->pages = {2};  // the page was closed or reloaded
  EXPECT_FALSE(channels->send(30, "[]"));
  EXPECT_TRUE(f.pages->take().empty());
}

TEST(PageRouter, ACallBeyondThePagesBoundIsRefusedAtOnceUntilThePageHasTakenAnAnswer) {
  RouterFixture f;
  test::CapturedLog& log = test::CapturedLog::instance();
  log.take();
  const auto refusal = refused_message({{9000, 9000}}, wire::json_string(waiting_calls_refusal()));
  // The calls pile up unanswered in the fixture, which fills the page's bound exactly; the next
  // request is the first one over it.
  for (std::uint32_t id = 1; id <= kWaitingCalls.count; ++id) f.invoke(id);
  EXPECT_EQ(f.calls.size(), kWaitingCalls.count);
  EXPECT_TRUE(f.pages->take().empty());

  // Refused as the page posts them, a command, a shell operation or a listen that asks for an answer
  // alike; its other calls still wait.
  f.invoke(9000);
  f.invoke(9000, 1, "plugin:app|version");
  f.listen("units-updated", 7, 9000);
  EXPECT_EQ(f.calls.size(), kWaitingCalls.count);
  EXPECT_TRUE(f.operations.empty());
  EXPECT_TRUE(f.listeners->handlers(1, "units-updated").empty());
  EXPECT_EQ(f.pages->take(), (Sent{{1, refusal}, {1, refusal}, {1, refusal}}));
  EXPECT_FALSE(refused_beyond_bound_lines(log.take()).empty());

  // Another page has a bound of its own.
  f.invoke(1, 2);
  EXPECT_EQ(f.calls.size(), kWaitingCalls.count + 1);

  // An answer holds its call's place until the page has taken it, whether the command answered or
  // was released without an answer.
  f.calls[0].responder.resolve("null");
  // The entry at index 1 is the call with id 2. Erasing it releases it unanswered, so the shell's
  // own reply joins the answer to id 1, and both wait for the page.
  f.calls.erase(f.calls.begin() + 1);
  f.invoke(9000);
  // Taking page 1's messages frees two places, those of ids 1 and 2. Id 301 fills one and the
  // shell operation 302 the other, since its answer, though given at once, is not taken yet; so
  // 9000 is refused again.
  EXPECT_EQ(f.pages->take(1), (std::vector<std::string>{reply_message(1, true, "null"),
                                                        reply_message(2, false, R"("command set_units ended without an answer")"),
                                                        refusal}));
  f.invoke(301);
  f.invoke(302, 1, "plugin:app|version");
  f.invoke(9000);
  EXPECT_EQ(f.calls.back().command, "set_units");
  EXPECT_EQ(f.operations.size(), 1u);
  EXPECT_EQ(f.pages->take(1), (std::vector<std::string>{reply_message(302, true, "null"), refusal}));
}

TEST(PageRouter, AListenerBeyondThePagesBoundIsRefusedAndOneThatStoppedGivesItsPlaceBack) {
  RouterFixture f;
  for (std::uint32_t handler = 1; handler <= kListeners.count; ++handler) {
    // The remainder spreads the handlers over event-0 to event-6, so the bound is seen to count a
    // page's listeners across its events. Handler 1 lands on event-1, which the steps below rely
    // on.
    f.listen("event-" + std::to_string(handler % 7), handler, std::nullopt);
  }
  EXPECT_EQ(f.listeners->held(1).count, kListeners.count);

  const std::string refusal = wire::json_string(listeners_refusal());
  f.listen("units-updated", 1000, 1);
  // Refused like the one before it, but without an id, so it shows only in the handlers staying
  // empty.
  f.listen("units-updated", 1001, std::nullopt);
  f.listen("event-1", 1, 2);  // registered already: stays, and is no new one
  f.listen("units-updated", 1000, 3, 2);  // another page
  EXPECT_EQ(f.pages->take(), (Sent{{1, reply_message(1, false, refusal)},
                                   {1, reply_message(2, true, "null")},
                                   {2, reply_message(3, true, "null")}}));
  EXPECT_TRUE(f.listeners->handlers(1, "units-updated").empty());

  f.post(R"({"kind":"unlisten","event":"event-1","handler":1})");
  f.listen("units-updated", 1000, 4);
  EXPECT_EQ(f.pages->take(), (Sent{{1, reply_message(4, true, "null")}}));
  EXPECT_EQ(f.listeners->handlers(1, "units-updated"), (std::vector<std::uint32_t>{1000}));

  // The event names count too: a page cannot hold a megabyte of names in a few listeners.
  f.listen(std::string(kListeners.bytes - 8, 'a'), 1, 5, 3);
  f.listen(std::string(9, 'b'), 2, 6, 3);
  f.listen(std::string(8, 'b'), 3, 7, 3);
  EXPECT_EQ(f.pages->take(), (Sent{{3, reply_message(5, true, "null")},
                                   {3, reply_message(6, false, refusal)},
                                   {3, reply_message(7, true, "null")}}));
  EXPECT_EQ(f.listeners->held(3).bytes, kListeners.bytes);
}

TEST(PageRouter, APagesEmittedEventsWaitForEveryPageThatListensAndBeyondTheBoundAreNotDelivered) {
  RouterFixture f;
  test::CapturedLog& log = test::CapturedLog::instance();
  // With a listener on each of two pages, every delivered emit puts two messages into the fake
  // pages, hence the doubled counts below.
  f.listeners->listen(1, "note", 10);
  f.listeners->listen(2, "note", 20);
  const auto emit = [&](int n, const std::string& event = "note") {
    f.post(R"({"kind":"emit","event":")" + event + R"(","payload":)" + std::to_string(n) + "}");
  };
  // Events nobody listens to hold nothing.
  for (std::size_t n = 0; n < 2 * kWaitingEmits.count; ++n) emit(0, "nobody-listens");
  for (std::size_t n = 0; n < kWaitingEmits.count; ++n) emit(1);
  // The sent messages are looked at without being taken, because taking them would free the places
  // this test needs filled.
  EXPECT_EQ(f.pages->sent.size(), 2 * kWaitingEmits.count);
  log.take();

  // Refused as a whole: the number sent does not grow, so neither page gets its share.
  emit(2);
  EXPECT_EQ(f.pages->sent.size(), 2 * kWaitingEmits.count);
  EXPECT_FALSE(refused_beyond_bound_lines(log.take()).empty());

  // The emitting page took its own; the other has not yet.
  EXPECT_EQ(f.pages->take(1).size(), kWaitingEmits.count);
  // Page 2 still holds all of the earlier emits, so this one is refused even though page 1 has
  // emptied its own queue.
  emit(3);
  EXPECT_EQ(f.pages->take(1).size(), 0u);
  EXPECT_EQ(f.pages->take(2).size(), kWaitingEmits.count);
  emit(4);
  // Only payload 4 arrives. The emits refused earlier, 2 and 3, were dropped and not kept back for
  // when there was room.
  EXPECT_EQ(f.pages->take(), (Sent{{1, event_message(10, "note", "4")}, {2, event_message(20, "note", "4")}}));
}

}  // namespace
}  // namespace tabulon::shell::bridge
