// The user commands as the pages reach them: through the dispatcher, on a real database and the
// program's own event list, with an event host that records what the pages were sent.
#include "commands/user_commands.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <ostream>
#include <string_view>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "application_db/db_fixture.h"
#include "application_db/user_store.h"
#include "call_recorder.h"
#include "commands/command_texts.h"
#include "commands/dispatcher.h"
#include "commands/login_gate.h"
#include "model/model.h"
#include "model/users/password_hash.h"
#include "platform/log/log.h"
#include "support/log_lines.h"

namespace tabulon::commands {
namespace {

using application_db::testing::exec;
using application_db::testing::open_migrated;
using application_db::testing::rows;
using tabulon::testing::TempDir;
using messages::User;
using messages::UserRole;
using testing::CallRecorder;
using testing::json_payload;
using testing::kInsufficientRoleJson;

// Posts the user commands as JSON calls through a real dispatcher and compares the answers, the
// database rows, the model and the events sent to the pages. A Station holds all of these; seed()
// fills the table and the model alike before the first call. post() runs the command until nothing
// is left to do, so an answer is normally there when it returns. It is still missing when the
// log-in gate has delayed the attempt or a password hash is held back. Those are released by
// advance() and run_held_hashes(), on the test's own thread and without real waiting.
constexpr const char* kDisabled = "\"User management is disabled\"";
// Answers are compared as raw JSON text, so the quotation marks belong to the expected value.
constexpr const char* kLastAdmin = "\"Invalid argument provided to command: username indicates last admin user\"";
constexpr const char* kNotAUser =
    "\"Invalid argument provided to command: username does not indicate a user that can be removed\"";

// A PIN digest as the pages send it, 64 lower-case hexadecimal digits, one for each letter.
std::string pin(char letter) {
  // The letter's character code becomes the first two digits, so different letters give different
  // digests: 'a' is 0x61 and gives "61" followed by "23456789abcdef01…" up to 64 digits.
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string digest{kDigits[static_cast<unsigned char>(letter) >> 4], kDigits[letter & 0xF]};
  for (std::size_t i = 2; i < 64; ++i) digest += kDigits[i % 16];
  return digest;
}

// Hashing costs a tenth of a second: each seeded password is hashed once per test program.
const std::string& stored_hash(const std::string& digest) {
  // The lock is held during the hashing too, so two threads asking for the same digest cannot both
  // hash it. The returned reference stays good because a std::map does not move its entries when
  // others are added. As a digest gives the same text on every call, tests can compare hashes as
  // strings, which salted hashes made afresh would not allow.
  static std::mutex mutex;
  static std::map<std::string, std::string> hashes;
  std::lock_guard lock(mutex);
  auto it = hashes.find(digest);
  if (it == hashes.end()) it = hashes.emplace(digest, model::hash_password(digest).value()).first;
  return it->second;
}

// Equality compares the JSON as text, so the order of its keys matters in the expected events.
struct Sent {
  std::string event;
  std::string json;
  bool operator==(const Sent&) const = default;
};

// Lets the test framework print an event readably when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Sent& sent) { return out << sent.event << " " << sent.json; }

// Records every event the pages are sent; one event name can be made to fail.
class RecordingEventHost : public EventHost {
 public:
  base::Expected<void, std::string> deliver_to_pages(std::string_view name, std::string_view json) override {
    std::lock_guard lock(mutex_);
    // A failing event returns before it is recorded, so it never shows up in take(). Its error
    // text, "page gone", is what a test looks for in the command's answer.
    if (failing_.contains(std::string(name))) return base::unexpected(std::string("page gone"));
    sent_.push_back({std::string(name), std::string(json)});
    return {};
  }

  void fail(std::string event) {
    std::lock_guard lock(mutex_);
    failing_.insert(std::move(event));
  }
  // What was sent since the last call.
  std::vector<Sent> take() {
    // The list is swapped for an empty one under the lock, so each step of a test sees just the
    // events sent since the step before.
    std::lock_guard lock(mutex_);
    return std::exchange(sent_, {});
  }

 private:
  std::mutex mutex_;
  std::set<std::string> failing_;
  std::vector<Sent> sent_;
};

// The log-in gate on a simulated clock: a delayed attempt waits in a list until the test moves the
// clock past its time, or until the gate cancels it. A new password is hashed at once, or, while
// the test holds the hashes, when it lets them run.
class SimulatedLoginGate {
 public:
  using TimePoint = LoginGate::TimePoint;

  // The four arguments are the delays, the clock, the timer and the runner for hashes. The last
  // three capture `this`, so the object must stay where it was built for as long as the gate may
  // call them.
  SimulatedLoginGate()
      : gate(std::make_shared<LoginGate>(
            model::LoginDelays{}, [this] { return now_; },
            [this](TimePoint at, std::function<void()> work) -> LoginGate::Cancel {
              const int id = next_id_++;
              waiting_.push_back({id, at, std::move(work)});
              // Cancelling looks the attempt up by its id because positions in the list shift as
              // advance() sorts and erases. Cancelling one that has already run finds nothing and
              // does nothing.
              return [this, id] { std::erase_if(waiting_, [&](auto& w) { return w.id == id; }); };
            },
            [this](std::function<void()> work) {
              // A held hash leaves its add_user call unanswered until run_held_hashes(). Otherwise
              // the work runs here, inside the call that asked for it.
              if (hold_hashes) return held_hashes_.push_back(std::move(work));
              work();
            })) {}

  bool hold_hashes = false;
  std::size_t held_hashes() const { return held_hashes_.size(); }
  void run_held_hashes() {
    // The list is emptied before the loop, so work that queues another hash while it runs does not
    // change the vector being walked. Such a hash waits for the next call.
    for (auto& work : std::exchange(held_hashes_, {})) work();
  }

  // Moves the clock on by `d` and runs, in time order, each attempt whose time has come.
  void advance(std::chrono::milliseconds d) {
    // The clock jumps the whole way first, so each piece of work sees the final time and not its
    // own due time. The stable sort keeps attempts due at the same moment in the order they
    // arrived.
    now_ += d;
    std::stable_sort(waiting_.begin(), waiting_.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
    while (!waiting_.empty() && waiting_.front().at <= now_) {
      // The work is moved out and its entry erased before it runs, because it may itself add or
      // cancel entries in waiting_.
      auto work = std::move(waiting_.front().work);
      waiting_.erase(waiting_.begin());
      work();
    }
  }
  std::size_t waiting() const { return waiting_.size(); }

  std::shared_ptr<LoginGate> gate;

 private:
  struct Waiting {
    int id;
    TimePoint at;
    std::function<void()> work;
  };
  // Starts an hour past the clock's epoch, so the simulated time differs from a
  // default-constructed TimePoint.
  TimePoint now_{std::chrono::hours(1)};
  int next_id_ = 0;
  std::vector<Waiting> waiting_;
  std::vector<std::function<void()>> held_hashes_;
};

// One station: its database, its model, the pages' events, and a dispatcher run on this thread.
class Station {
 public:
  Station() {
    pool_ = open_migrated(dir_ / "persistence-1.db");
    model::Model m;
    m.db_pool = pool_;
    model_ = std::make_shared<ModelState>(std::move(m));
    // The dispatcher was already built from a copy of app_, but the copy shares the state object,
    // so a model and a gate registered now still reach the commands.
    app_.state->manage(model_);
    app_.state->manage(login_.gate);
  }

  // Users in list order, each stored as a hash of its PIN; `logged_in` names the current user.
  void seed(std::vector<std::pair<User, char>> users, std::string_view logged_in = "", bool enabled = true) {
    // The users are taken by value, so the constants such as kAda stay unchanged when the hash is
    // filled in. The switch is set in the model only, so a row in the features table comes from a
    // command. A failed ASSERT leaves seed() but not the test that called it.
    auto m = model_->lock();
    m->user_management_enabled = enabled;
    for (auto& [user, digit] : users) {
      user.password = stored_hash(pin(digit));
      ASSERT_TRUE(application_db::save_user(pool_, user).has_value());
      m->users.push_back(user);
      // The current user is a copy of the entry, hash included, not a reference to it. Commands
      // that change an entry must therefore update this copy as well.
      if (user.username == logged_in) m->current_user = user;
    }
  }

  // Runs the call's command task and returns its id; the answer may come later.
  int post(std::string command, const std::string& payload) {
    const int id = next_id_++;
    dispatcher_.dispatch(recorder_.call(id, std::move(command), json_payload(payload.c_str())));
    // run() returns once no work is queued. A delayed attempt waits in the simulated gate and not
    // in the io_context, so it does not keep run() from returning. restart() is needed because a
    // context that ran dry does nothing on the next run().
    io_.run();
    io_.restart();
    return id;
  }
  // The call's answer, if it has come.
  std::optional<std::string> answer(int id) {
    // An empty result means the call is still waiting, which the tests use to show that a delay
    // has not ended yet.
    const auto replies = recorder_.replies(id);
    if (replies.empty()) return std::nullopt;
    return replies.front().json;
  }
  std::string call(std::string command, const std::string& payload) {
    // A call that is still waiting yields "<no reply>", which matches no expected answer.
    // Comparing the result of call() thus also proves that the answer came at once.
    return answer(post(std::move(command), payload)).value_or("<no reply>");
  }
  std::string log_in(const std::string& name, char digit) {
    return call("user_authenticate", log_in_payload(name, digit));
  }
  static std::string log_in_payload(const std::string& name, char digit) {
    // The name goes into the JSON as it stands, without escaping, so it must not hold a quotation
    // mark or a backslash meant literally.
    return R"({"username":")" + name + R"(","password":")" + pin(digit) + "\"}";
  }
  std::string add(const std::string& name, char digit, const char* role) {
    return call("add_user",
                R"({"username":")" + name + R"(","password":")" + pin(digit) + R"(","role":")" + role + "\"}");
  }
  std::string remove(const std::string& name) { return call("remove_user", R"({"username":")" + name + "\"}"); }

  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const User& u : model_->lock()->users) out.push_back(u.username);
    return out;
  }
  std::optional<User> current() { return model_->lock()->current_user; }

  TempDir dir_;
  application_db::DbPool pool_;
  std::shared_ptr<ModelState> model_;
  SimulatedLoginGate login_;
  // Members are built in the order they are declared: host_ has to precede app_, and both io_ and
  // app_ have to precede dispatcher_, whose initialisers use them.
  std::shared_ptr<RecordingEventHost> host_ = std::make_shared<RecordingEventHost>();
  AppHandle app_{std::make_shared<base::ManagedState>(), host_};  // the dispatcher keeps a copy
  boost::asio::io_context io_;
  Dispatcher dispatcher_{io_.get_executor(), app_};
  CallRecorder recorder_;
  int next_id_ = 0;
};

const User kAda{"ada", "", UserRole::Admin};
const User kBea{"bea", "", UserRole::Admin};
const User kUlf{"ulf", "", UserRole::User};

TEST(UserCommands, EachCommandsOwnRuleForEveryCallerWithTheSwitchOnAndOff) {
  struct Case {
    const char* command;
    std::string payload;
    // Replies with the switch off, then on for nobody, a user and an administrator logged in.
    std::array<const char*, 4> replies;
  };
  // Log-in and log-out are open to everyone while the switch is on, whereas adding and removing
  // need an administrator. The switch command answers null in all four states, even when it
  // refuses, so the second loop below looks at its effects instead.
  const Case cases[] = {
      {"user_authenticate", R"({"username":"ulf","password":")" + pin('b') + "\"}",
       {kDisabled, "\"Success\"", "\"Success\"", "\"Success\""}},
      {"user_logout", "{}", {kDisabled, "null", "null", "null"}},
      {"add_user", R"({"username":"new","password":")" + pin('c') + R"(","role":"user"})",
       {kDisabled, kInsufficientRoleJson, kInsufficientRoleJson, "null"}},
      {"remove_user", R"({"username":"ulf"})", {kDisabled, kInsufficientRoleJson, kInsufficientRoleJson, "null"}},
      {"set_enable_user_management", R"({"enabled":false})", {"null", "null", "null", "null"}},
  };
  const struct {
    bool enabled;
    const char* logged_in;
    const char* what;
  } states[] = {{false, "ada", "switch off"}, {true, "", "nobody"}, {true, "ulf", "user"}, {true, "ada", "admin"}};
  for (const Case& c : cases) {
    for (std::size_t s = 0; s < 4; ++s) {
      // A new station for each pair, since a successful call changes the users or the log-in that
      // the next pair starts from.
      Station station;
      station.seed({{kAda, 'a'}, {kUlf, 'b'}}, states[s].logged_in, states[s].enabled);
      EXPECT_EQ(station.call(c.command, c.payload), c.replies[s]) << c.command << " / " << states[s].what;
    }
  }
  // The switch itself: only the administrator's call (or any call while it is off) changes it.
  for (std::size_t s = 0; s < 4; ++s) {
    Station station;
    station.seed({{kAda, 'a'}, {kUlf, 'b'}}, states[s].logged_in, states[s].enabled);
    station.call("set_enable_user_management", R"({"enabled":false})");
    // States 1 and 2 are nobody and an ordinary user with the switch on. The switch then stays on
    // and no event goes out, so `refused` is the expected value of both checks. In state 0 the
    // switch was off already, and the call still announces it.
    const bool refused = s == 1 || s == 2;
    EXPECT_EQ(station.model_->lock()->user_management_enabled, refused) << states[s].what;
    EXPECT_EQ(station.host_->take().empty(), refused) << states[s].what;
  }
}

TEST(LogIn, NamesAndPasswordsMustMatchExactly) {
  Station empty;
  empty.seed({});
  EXPECT_EQ(empty.log_in("ada", 'a'), "\"UserNotFound\"");

  Station station;
  station.seed({{kAda, 'a'}, {kUlf, 'b'}}, "ada");
  EXPECT_EQ(station.log_in("Ada", 'a'), "\"UserNotFound\"");
  EXPECT_EQ(station.log_in("ulf", 'a'), "\"PasswordIncorrect\"");
  // An upper-case digest stands for the same number but is other text, and it does not log in.
  std::string upper_case = pin('b');
  for (char& c : upper_case) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(station.call("user_authenticate", R"({"username":"ulf","password":")" + upper_case + "\"}"),
            "\"PasswordIncorrect\"");
  // Failed attempts leave the administrator logged in and tell the pages nothing.
  EXPECT_EQ(station.current()->username, "ada");
  EXPECT_TRUE(station.host_->take().empty());

  EXPECT_EQ(station.log_in("ulf", 'b'), "\"Success\"");
  EXPECT_EQ(station.host_->take(),
            (std::vector<Sent>{{"current-user-updated", R"({"username":"ulf","role":"user"})"}}));
  EXPECT_EQ(station.current()->username, "ulf");
}

TEST(LogIn, AFailedEventFailsTheCommandButTheUserStaysLoggedIn) {
  Station station;
  station.seed({{kAda, 'a'}});
  // The user is set in the model before the event goes out and is not taken back when sending
  // fails, so the caller gets an error although the log-in holds.
  station.host_->fail("current-user-updated");
  const std::string reply = station.log_in("ada", 'a');
  EXPECT_EQ(reply.rfind("\"", 0), 0u);
  EXPECT_NE(reply.find("page gone"), std::string::npos) << reply;
  EXPECT_EQ(station.current()->username, "ada");
}

// The warnings of the user commands, with their fields.
tabulon::testing::LogLines& user_command_warnings() {
  // The captured lines are shared by the tests of this program, so a test calls take() before its
  // own steps to drop what earlier ones left.
  return tabulon::testing::LogLines::installed({std::string(kUsersTarget), log::Level::Warn});
}

TEST(LogIn, AfterThreeFailuresEachAttemptWaitsLongerAndASuccessEndsTheWaits) {
  tabulon::testing::LogLines& warnings = user_command_warnings();
  Station station;
  station.seed({{kAda, 'a'}, {kUlf, 'b'}});
  // What the hash would say, from the hashes made once per test program.
  station.login_.gate->check = [](std::string_view stored, std::string_view digest) {
    return stored == stored_hash(std::string(digest)) ? model::PasswordCheck::Match : model::PasswordCheck::Mismatch;
  };
  warnings.take();
  // The first three failures are answered within the call; only after them does the gate begin to
  // delay.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(station.log_in("ulf", 'x'), "\"PasswordIncorrect\"") << i;

  // The fourth waits a second, answered from the gate's timer; meanwhile the station serves others.
  const int fourth = station.post("user_authenticate", Station::log_in_payload("ulf", 'x'));
  EXPECT_EQ(station.login_.waiting(), 1u);
  // The delay belongs to the user name, so ada gets an answer while ulf's attempt waits.
  EXPECT_EQ(station.log_in("ada", 'a'), "\"Success\"");
  // 999 ms leaves the attempt waiting and one more answers it, which pins the delay to exactly one
  // second.
  station.login_.advance(std::chrono::milliseconds(999));
  EXPECT_FALSE(station.answer(fourth));
  station.login_.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(station.answer(fourth), "\"PasswordIncorrect\"");

  // The fifth waits two seconds, even with the right PIN; its success ends the waits.
  const int fifth = station.post("user_authenticate", Station::log_in_payload("ulf", 'b'));
  // The wait has doubled to two seconds. The right PIN does not shorten it, as the check is made
  // only when the wait is over.
  station.login_.advance(std::chrono::milliseconds(1999));
  EXPECT_FALSE(station.answer(fifth));
  station.login_.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(station.answer(fifth), "\"Success\"");
  EXPECT_EQ(station.current()->username, "ulf");
  // A wrong PIN straight after the success is answered at once, so the run of failures started
  // again from nothing.
  EXPECT_EQ(station.log_in("ulf", 'x'), "\"PasswordIncorrect\"");

  // Every failure is a warning that names the user, and no log line carries a PIN's digest.
  const std::vector<std::string> lines = warnings.take();
  // Five wrong PINs for ulf: three at the start, the fourth after its wait, and the one after the
  // success.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "log-in failed: wrong password user=ulf"), 5) << lines.size();
  for (const std::string& line : lines) EXPECT_EQ(line.find(pin('x')), std::string::npos) << line;
  EXPECT_EQ(station.log_in("nobody", 'x'), "\"UserNotFound\"");
  EXPECT_EQ(warnings.take(), std::vector<std::string>{"log-in failed: no such user user=nobody"});
}

constexpr const char* kTooMany =
    "\"Invalid argument provided to command: too many log-in attempts for this user are waiting; try again in a "
    "minute\"";

// The check as the hash would make it, from the hashes made once per test program: a flood of
// attempts costs no real hashing.
void check_by_lookup(Station& station) {
  // A digest that has not been seen before is still hashed for real once, then found in the map.
  // This fits only stations whose passwords came from seed().
  station.login_.gate->check = [](std::string_view stored, std::string_view digest) {
    return stored == stored_hash(std::string(digest)) ? model::PasswordCheck::Match : model::PasswordCheck::Mismatch;
  };
}

TEST(LogIn, AFloodOfWrongPinsLeavesAFewWaitingAndTheRightPinIsAnsweredWithinAMinute) {
  tabulon::testing::LogLines& warnings = user_command_warnings();
  Station station;
  station.seed({{kAda, 'a'}});
  check_by_lookup(station);
  // Failures in a row until each attempt waits the longest, a minute.
  for (int i = 0; i < 12; ++i) {
    // The wait runs from the previous failure and not from the arrival of the new attempt. With a
    // minute already gone by, each of these is therefore checked at once and call() gets its
    // answer.
    station.login_.advance(std::chrono::minutes(1));
    ASSERT_EQ(station.log_in("ada", 'x'), "\"PasswordIncorrect\"") << i;
  }
  warnings.take();

  std::vector<int> flood;
  // The clock stands still here, so no attempt can be checked; each new one beyond four pushes out
  // the oldest that waits.
  for (int i = 0; i < 300; ++i) flood.push_back(station.post("user_authenticate", Station::log_in_payload("ada", 'x')));
  const int right = station.post("user_authenticate", Station::log_in_payload("ada", 'a'));
  // Only the newest four wait, with one timer each; every older one was refused at once.
  EXPECT_EQ(station.login_.waiting(), 4u);
  // 301 attempts were posted and four may wait, so 297 are refused. The four that stay are
  // flood[297] to flood[299] and the right PIN, which came last.
  for (int i = 0; i < 297; ++i) EXPECT_EQ(station.answer(flood[i]), kTooMany) << i;
  for (int i = 297; i < 300; ++i) EXPECT_FALSE(station.answer(flood[i])) << i;
  EXPECT_FALSE(station.answer(right));

  // One step of a minute answers all four. The three wrong PINs checked in the same step do not
  // push the right one back any further.
  station.login_.advance(std::chrono::seconds(60));
  EXPECT_EQ(station.answer(right), "\"Success\"");
  for (int i = 297; i < 300; ++i) EXPECT_EQ(station.answer(flood[i]), "\"PasswordIncorrect\"") << i;
  EXPECT_EQ(station.current()->username, "ada");
  EXPECT_EQ(station.login_.waiting(), 0u);

  // The refusals are told in a few warnings that count them all.
  std::size_t told = 0;
  std::size_t telling_lines = 0;
  for (const std::string& line : warnings.take()) {
    const std::string prefix = "log-in attempts answered without a check user=ada attempts=";
    if (line.rfind(prefix, 0) != 0) continue;
    ++telling_lines;
    told += std::stoul(line.substr(prefix.size()));
  }
  EXPECT_EQ(told, 297u);
  EXPECT_LE(telling_lines, 2u);
}

TEST(LogIn, GuessedNamesAreLoggedCutAndCountedNotOneLineEach) {
  tabulon::testing::LogLines& warnings = user_command_warnings();
  Station station;
  station.seed({{kAda, 'a'}});
  warnings.take();
  // 63 letters, a two-byte letter across the 64th byte and a long tail, in UTF-8 as the page sends it.
  const std::string long_name = std::string(63, 'n') + "\xc3\xa9" + std::string(100 * 1024, 'z');
  for (int i = 0; i < 200; ++i) ASSERT_EQ(station.log_in(long_name, 'x'), "\"UserNotFound\"") << i;
  // The first is told at once, with the name's first bytes up to the letter it would split and its
  // length; the rest wait a second.
  EXPECT_EQ(warnings.take(), std::vector<std::string>{"log-in failed: no such user user=" + std::string(63, 'n') +
                                                      "\xe2\x80\xa6[102465 bytes]"});
  station.login_.advance(std::chrono::seconds(1));
  EXPECT_EQ(station.log_in("nobody", 'x'), "\"UserNotFound\"");
  // The 199 guesses held back from the first loop and this one make 200. The line carries the
  // newest name only.
  EXPECT_EQ(warnings.take(), std::vector<std::string>{"log-in failed: no such user user=nobody attempts=200"});
  // Guesses at unknown names do not count against ada, whose log-in is answered at once.
  EXPECT_EQ(station.log_in("ada", 'a'), "\"Success\"");
}

TEST(LogIn, APasswordThatIsNoPinDigestIsAnsweredAtOnceAndSlowsNobody) {
  Station station;
  station.seed({{kAda, 'a'}});
  check_by_lookup(station);
  std::string not_hex = pin('a');
  not_hex[10] = 'g';
  // Empty, far too long, one digit short (63), one too many (65), and the right length with a
  // letter that is no hexadecimal digit.
  for (const std::string& password :
       {std::string(), std::string(256 * 1024, 'a'), pin('a').substr(1), pin('a') + "0", not_hex}) {
    // Five tries of each make 25 wrong answers, far beyond the three after which real digests have
    // to wait. The empty waiting list and the immediate log-in below show that none was counted as
    // a failure.
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(station.call("user_authenticate", R"({"username":"ada","password":")" + password + "\"}"),
                "\"PasswordIncorrect\"")
          << password.size();
    }
  }
  EXPECT_EQ(station.login_.waiting(), 0u);
  EXPECT_EQ(station.log_in("ada", 'a'), "\"Success\"");
}

TEST(LogIn, ThePasswordIsCheckedOutsideTheModelLock) {
  Station station;
  // The futures are kept outside the callback because the destructor of one from std::async waits
  // for its thread. Inside the callback, a command holding the model lock would then hang the test
  // instead of failing it.
  station.seed({{kAda, 'a'}});
  // While the check runs, another thread takes the model lock (waiting at most a while for it).
  std::vector<std::future<void>> lockers;
  bool free_during_check = false;
  station.login_.gate->check = [&](std::string_view stored, std::string_view digest) {
    lockers.push_back(std::async(std::launch::async, [&] { (void)station.model_->lock(); }));
    // If the command held the lock here, the other thread could not finish and the wait would time
    // out after ten seconds with `false`.
    free_during_check = lockers.back().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    return model::check_password(stored, digest);
  };
  EXPECT_EQ(station.log_in("ada", 'a'), "\"Success\"");
  EXPECT_TRUE(free_during_check);
}

TEST(LogIn, AnEntryChangedWhileItsPasswordWasCheckedIsNotLoggedIn) {
  Station station;
  station.seed({{kAda, 'a'}, {kUlf, 'b'}}, "ada");
  // While ulf's old PIN is being checked, the administrator gives ulf a new one.
  station.login_.gate->check = [&](std::string_view stored, std::string_view digest) {
    // The callback can lock the model itself because the check runs without that lock. The old PIN
    // still matches the hash passed in, so the refusal can only come from comparing the entry
    // again after the check.
    station.model_->lock()->users[1].password = stored_hash(pin('c'));
    return model::check_password(stored, digest);
  };
  EXPECT_EQ(station.log_in("ulf", 'b'), "\"PasswordIncorrect\"");
  EXPECT_EQ(station.current()->username, "ada");
}

TEST(LogOut, AlwaysLeavesNobodyLoggedInAndSaysSo) {
  Station station;
  station.seed({{kAda, 'a'}});
  EXPECT_EQ(station.call("user_logout", "{}"), "null");
  // The event goes out even though nobody was logged in, so the pages can rely on it after each
  // log-out.
  EXPECT_EQ(station.host_->take(), (std::vector<Sent>{{"current-user-updated", "null"}}));
  EXPECT_EQ(station.log_in("ada", 'a'), "\"Success\"");
  station.host_->take();
  EXPECT_EQ(station.call("user_logout", "{}"), "null");
  EXPECT_FALSE(station.current().has_value());
  EXPECT_EQ(station.host_->take(), (std::vector<Sent>{{"current-user-updated", "null"}}));
}

TEST(UserManagementSwitch, StoresTheSwitchLogsOutAndAnnouncesBoth) {
  Station station;
  station.seed({{kAda, 'a'}}, "ada");
  EXPECT_EQ(station.call("set_enable_user_management", R"({"enabled":false})"), "null");
  // The row holds what the command wrote, as seed() leaves this table alone.
  EXPECT_EQ(rows(station.pool_, "select enabled from features where name = 'user_management'"),
            std::vector<std::string>{"0"});
  // The order is fixed: the switch is announced first, then the log-out that goes with it.
  EXPECT_EQ(station.host_->take(),
            (std::vector<Sent>{{"enable-user-management", "false"}, {"current-user-updated", "null"}}));
  EXPECT_FALSE(station.current().has_value());

  // Switched on again from a station without users: anyone may, and the same value is rewritten.
  Station fresh;
  fresh.seed({});
  EXPECT_EQ(fresh.call("set_enable_user_management", R"({"enabled":true})"), "null");
  EXPECT_EQ(rows(fresh.pool_, "select enabled from features where name = 'user_management'"),
            std::vector<std::string>{"1"});
  // The switch was on already, yet it is stored and both events are sent as for a real change.
  EXPECT_EQ(fresh.host_->take().size(), 2u);
}

TEST(UserManagementSwitch, ASwitchThatCannotBeStoredKeepsItsOldValue) {
  Station station;
  station.seed({{kAda, 'a'}}, "ada");
  // The trigger makes the insert fail as a full disk would. The command still answers null, so the
  // model, the current user and the event list are what show that nothing changed.
  exec(station.pool_,
       "CREATE TRIGGER full BEFORE INSERT ON features BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
  EXPECT_EQ(station.call("set_enable_user_management", R"({"enabled":false})"), "null");
  // The pages still show user management on, so the back end keeps enforcing it.
  EXPECT_TRUE(station.model_->lock()->user_management_enabled);
  EXPECT_EQ(station.current()->username, "ada");
  EXPECT_TRUE(station.host_->take().empty());
}

TEST(AddUser, TheFirstUserNeedsNoLogInAndOnlyItsHashIsStored) {
  Station station;
  station.seed({});
  // With an empty list there is nobody who could be logged in, so the rule that asks for an
  // administrator does not apply to this call.
  EXPECT_EQ(station.add("ada", 'a', "admin"), "null");
  EXPECT_EQ(station.host_->take(),
            (std::vector<Sent>{{"users-list-updated", R"([{"username":"ada","role":"admin"}])"}}));
  const std::vector<std::string> stored = rows(station.pool_, "select username, role, password from users");
  ASSERT_EQ(stored.size(), 1u);
  // rows() joins the columns with a bar. The prefix shows an Argon2id hash, and the next check
  // that the digest itself appears nowhere in the row.
  EXPECT_EQ(stored[0].rfind("ada|admin|$argon2id$", 0), 0u) << stored[0];
  EXPECT_EQ(stored[0].find(pin('a')), std::string::npos);
  EXPECT_EQ(station.log_in("ada", 'a'), "\"Success\"");

  // The first user may also be an ordinary one.
  Station other;
  other.seed({});
  EXPECT_EQ(other.add("ulf", 'b', "user"), "null");
  EXPECT_EQ(other.names(), std::vector<std::string>{"ulf"});
}

TEST(AddUser, ReplacingAUserMovesItLastWithItsNewPassword) {
  Station station;
  station.seed({{kAda, 'a'}, {kBea, 'b'}, {kUlf, 'c'}}, "ada");
  EXPECT_EQ(station.add("bea", 'd', "admin"), "null");
  // The old entry is removed and the new one put at the end: ada, bea, ulf becomes ada, ulf, bea,
  // while the table still has three rows.
  EXPECT_EQ(station.names(), (std::vector<std::string>{"ada", "ulf", "bea"}));
  EXPECT_EQ(rows(station.pool_, "select count(*) from users"), std::vector<std::string>{"3"});
  EXPECT_EQ(station.log_in("bea", 'b'), "\"PasswordIncorrect\"");
  EXPECT_EQ(station.log_in("bea", 'd'), "\"Success\"");
}

TEST(AddUser, TheLoggedInAdministratorChangingTheirOwnPinStaysLoggedInUnannounced) {
  Station station;
  station.seed({{kAda, 'a'}}, "ada");
  EXPECT_EQ(station.add("ada", 'e', "admin"), "null");
  // The pages are sent only name and role of the current user, and neither changed, so one event
  // is enough.
  EXPECT_EQ(station.host_->take(),
            (std::vector<Sent>{{"users-list-updated", R"([{"username":"ada","role":"admin"}])"}}));
  const auto m = station.model_->lock();
  ASSERT_TRUE(m->current_user.has_value());
  EXPECT_EQ(m->current_user->role, UserRole::Admin);
  // If the copy kept the old hash, it would no longer agree with the entry it was made from.
  EXPECT_EQ(m->current_user->password, m->users[0].password) << "the log-in copy follows its entry";
}

TEST(AddUser, TheLastAdministratorCannotBeDemoted) {
  Station station;
  station.seed({{kAda, 'a'}, {kUlf, 'b'}}, "ada");
  // Demoting by adding again under the same name falls under the same rule as removing: ulf is an
  // ordinary user, so no administrator would be left.
  EXPECT_EQ(station.add("ada", 'a', "user"), kLastAdmin);
  EXPECT_EQ(station.names(), (std::vector<std::string>{"ada", "ulf"}));
  EXPECT_EQ(rows(station.pool_, "select role from users where username = 'ada'"), std::vector<std::string>{"admin"});
  EXPECT_TRUE(station.host_->take().empty());
}

TEST(AddUser, ADemotedLoggedInAdministratorLosesTheSettingsAtOnce) {
  Station station;
  station.seed({{kAda, 'a'}, {kBea, 'b'}}, "ada");
  // Allowed because bea remains an administrator. Ada's entry moves to the end of the list like
  // any replaced one.
  EXPECT_EQ(station.add("ada", 'a', "user"), "null");
  EXPECT_EQ(station.host_->take(),
            (std::vector<Sent>{
                {"users-list-updated", R"([{"username":"bea","role":"admin"},{"username":"ada","role":"user"}])"},
                {"current-user-updated", R"({"username":"ada","role":"user"})"}}));
  // The role is read from the updated log-in copy, so rights end with this call and not at the
  // next log-in.
  EXPECT_EQ(station.call("set_units", R"({"units":"inches1Dp"})"), kInsufficientRoleJson);
  EXPECT_EQ(station.add("zed", 'z', "admin"), kInsufficientRoleJson);
}

TEST(AddUser, AFailedWriteKeepsTheOldEntry) {
  Station station;
  station.seed({{kAda, 'a'}, {kUlf, 'b'}}, "ada");
  // The failure comes from SQLite, whose message is passed on behind the fixed first part of the
  // answer.
  exec(station.pool_, "CREATE TRIGGER full BEFORE INSERT ON users BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
  const std::string reply = station.add("ulf", 'c', "admin");
  EXPECT_EQ(reply.rfind("\"Could not access app database: ", 0), 0u) << reply;
  EXPECT_NE(reply.find("disk full"), std::string::npos) << reply;
  EXPECT_EQ(station.names(), (std::vector<std::string>{"ada", "ulf"}));
  EXPECT_EQ(station.model_->lock()->users[1].role, UserRole::User);
  EXPECT_TRUE(station.host_->take().empty());
  // Ulf's old PIN still works, so neither the role nor the hash of the entry was touched.
  EXPECT_EQ(station.log_in("ulf", 'b'), "\"Success\"");
}

TEST(AddUser, ANewNameMustBeShortAndPrintableAndThePasswordAPinDigest) {
  constexpr const char* kTooLong = "\"Invalid argument provided to command: username is longer than 64 characters\"";
  constexpr const char* kControl = "\"Invalid argument provided to command: username holds a control character\"";
  constexpr const char* kNoDigest =
      "\"Invalid argument provided to command: password is not a PIN digest of 64 hexadecimal digits\"";
  std::string sixty_four_accents;
  // Each escape becomes one character of two bytes in UTF-8, so the limit of 64 is shown to count
  // characters and not bytes.
  for (int i = 0; i < 64; ++i) sixty_four_accents += R"(\u00e9)";
  const struct {
    std::string name;  // as a JSON string writes it
    std::string password;
    const char* reply;
  } cases[] = {
      {sixty_four_accents, pin('c'), "null"},  // 64 characters in 128 bytes
      {R"(Dr. Zo\u00eb O'Neil-Sm\u0131th)", pin('c'), "null"},
      {std::string(65, 'n'), pin('c'), kTooLong},
      {std::string(1 << 20, 'n'), pin('c'), kTooLong},
      {R"(two\nlines)", pin('c'), kControl},
      {R"(tab\tbed)", pin('c'), kControl},
      {R"(nul\u0000)", pin('c'), kControl},
      {R"(del\u007f)", pin('c'), kControl},
      {R"(next\u0085line)", pin('c'), kControl},
      {"zed", "", kNoDigest},
      {"zed", pin('c').substr(2), kNoDigest},
      {"zed", std::string(256 * 1024, 'c'), kNoDigest},
      {"zed", std::string(63, 'c') + "g", kNoDigest},
  };
  for (const auto& c : cases) {
    Station station;
    station.seed({{kAda, 'a'}}, "ada");
    const std::string reply = station.call(
        "add_user", R"({"username":")" + c.name + R"(","password":")" + c.password + R"(","role":"user"})");
    EXPECT_EQ(reply, c.reply) << c.name.substr(0, 40);
    // One user was seeded, so an accepted name makes two in both the list and the table, with one
    // event; a refused one changes none of them.
    const bool added = std::string_view(c.reply) == "null";
    EXPECT_EQ(station.names().size(), added ? 2u : 1u) << c.name.substr(0, 40);
    EXPECT_EQ(rows(station.pool_, "select count(*) from users"), std::vector<std::string>{added ? "2" : "1"});
    EXPECT_EQ(station.host_->take().size(), added ? 1u : 0u) << c.name.substr(0, 40);
  }
}

TEST(AddUser, ThePinIsHashedOutsideTheModelLock) {
  Station station;
  station.seed({{kAda, 'a'}}, "ada");
  std::vector<std::future<void>> lockers;
  bool free_during_hash = false;
  // The same probe as for the log-in check: another thread must get the model lock while the hash
  // is being made. The stored hash is returned so that the log-in below can succeed.
  station.login_.gate->hash = [&](std::string_view digest) -> base::Expected<std::string, std::string> {
    lockers.push_back(std::async(std::launch::async, [&] { (void)station.model_->lock(); }));
    free_during_hash = lockers.back().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    return stored_hash(std::string(digest));
  };
  EXPECT_EQ(station.add("ulf", 'b', "user"), "null");
  EXPECT_TRUE(free_during_hash);
  EXPECT_EQ(station.log_in("ulf", 'b'), "\"Success\"");
}

TEST(AddUser, PinsWaitingForTheirHashHoldNoWorkerAndOnlyAFewWait) {
  Station station;
  station.seed({{kAda, 'a'}}, "ada");
  station.login_.gate->hash = [](std::string_view digest) -> base::Expected<std::string, std::string> {
    return stored_hash(std::string(digest));
  };
  station.login_.hold_hashes = true;
  std::vector<int> adds;
  // These calls fill the queue to its limit, each holding its answer back until its hash has run.
  for (std::size_t i = 0; i < LoginGate::kMostHashesWaiting; ++i) {
    adds.push_back(station.post("add_user", R"({"username":"user)" + std::to_string(i) + R"(","password":")" +
                                                pin('b') + R"(","role":"user"})"));
  }
  // One more is refused at once; the other commands go on meanwhile.
  EXPECT_EQ(station.add("one-too-many", 'b', "user"),
            "\"Invalid argument provided to command: too many users are being added at once; try again\"");
  EXPECT_EQ(station.call("set_units", R"({"units":"inches1Dp"})"), "null");
  EXPECT_EQ(station.log_in("ada", 'a'), "\"Success\"");
  for (int id : adds) EXPECT_FALSE(station.answer(id)) << id;

  // The held hashes run in the order they were posted, so the users join the list in that order:
  // ada first, then user0.
  station.login_.run_held_hashes();
  for (int id : adds) EXPECT_EQ(station.answer(id), "null") << id;
  EXPECT_EQ(station.names().size(), LoginGate::kMostHashesWaiting + 1);
  EXPECT_EQ(station.names()[1], "user0");
  station.login_.hold_hashes = false;
  // The queue is empty again, so a further user is accepted.
  EXPECT_EQ(station.add("next", 'b', "user"), "null");
}

// The rules are tested before the hash, to refuse early, and again after it, because the model is
// unlocked in between. In each case the call passes the first test, and the hash callback then
// changes the model so that the second one must refuse.
TEST(AddUser, WhatChangesWhileThePinIsHashedIsTestedAgain) {
  const struct {
    const char* what;
    std::vector<std::pair<User, char>> users;
    const char* logged_in;
    const char* name;
    const char* role;
    std::function<void(model::Model&)> meanwhile;
    const char* reply;
  } cases[] = {
      {"the administrator logged out", {{kAda, 'a'}}, "ada", "ulf", "user",
       [](model::Model& m) { m.current_user.reset(); }, kInsufficientRoleJson},
      {"user management switched off", {{kAda, 'a'}}, "ada", "ulf", "user",
       [](model::Model& m) { m.user_management_enabled = false; }, kDisabled},
      {"another first user added", {}, "", "ulf", "admin",
       [](model::Model& m) { m.users.push_back(kBea); }, kInsufficientRoleJson},
      {"the other administrator removed", {{kAda, 'a'}, {kBea, 'b'}}, "ada", "ada", "user",
       [](model::Model& m) { std::erase_if(m.users, [](const User& u) { return u.username == "bea"; }); },
       kLastAdmin},
  };
  for (const auto& c : cases) {
    Station station;
    station.seed(c.users, c.logged_in);
    station.login_.gate->hash = [&](std::string_view digest) -> base::Expected<std::string, std::string> {
      c.meanwhile(*station.model_->lock());
      return stored_hash(std::string(digest));
    };
    EXPECT_EQ(station.add(c.name, 'c', c.role), c.reply) << c.what;
    // stored_hash() gives one fixed text for the digest, so the table can be searched for it. Zero
    // rows mean the refusal came before the write.
    EXPECT_EQ(rows(station.pool_, "select count(*) from users where password = '" + stored_hash(pin('c')) + "'"),
              std::vector<std::string>{"0"})
        << c.what;
    EXPECT_TRUE(station.host_->take().empty()) << c.what;
  }
}

TEST(RemoveUser, AnotherAdministratorMustRemain) {
  Station single;
  single.seed({{kAda, 'a'}, {kUlf, 'b'}}, "ada");
  // Ulf stays, but an ordinary user does not count as the administrator who must remain.
  EXPECT_EQ(single.remove("ada"), kLastAdmin);
  EXPECT_EQ(single.names(), (std::vector<std::string>{"ada", "ulf"}));

  Station station;
  station.seed({{kAda, 'a'}, {kBea, 'b'}, {kUlf, 'c'}}, "ada");
  EXPECT_EQ(station.remove("nobody"), kNotAUser);
  // Names are compared exactly, letter case included, so "Ulf" is an unknown user here.
  EXPECT_EQ(station.remove("Ulf"), kNotAUser);
  EXPECT_TRUE(station.host_->take().empty());
}

TEST(RemoveUser, RemovesFromAnyPlaceAndTheTable) {
  // First, middle and last.
  for (const char* name : {"bea", "ulf", "cyd"}) {
    Station station;
    // The list is bea, ulf, ada, cyd, so the three names stand at places 0, 1 and 3. None of them
    // is logged in, which is why a single event is expected.
    station.seed({{kBea, 'b'}, {kUlf, 'c'}, {kAda, 'a'}, {{"cyd", "", UserRole::Admin}, 'd'}}, "ada");
    EXPECT_EQ(station.remove(name), "null") << name;
    EXPECT_EQ(station.names().size(), 3u);
    EXPECT_EQ(rows(station.pool_, std::string("select count(*) from users where username = '") + name + "'"),
              std::vector<std::string>{"0"});
    const std::vector<Sent> sent = station.host_->take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].event, "users-list-updated");
    EXPECT_EQ(sent[0].json.find(name), std::string::npos);
  }
}

TEST(RemoveUser, RemovingTheCurrentUserLogsThemOutFirst) {
  Station station;
  station.seed({{kAda, 'a'}, {kBea, 'b'}}, "ada");
  EXPECT_EQ(station.remove("ada"), "null");
  // The log-out is announced before the new list, so the pages do not show a current user who is
  // missing from it. A demotion sends its two events the other way round.
  EXPECT_EQ(station.host_->take(),
            (std::vector<Sent>{{"current-user-updated", "null"},
                               {"users-list-updated", R"([{"username":"bea","role":"admin"}])"}}));
  EXPECT_FALSE(station.current().has_value());
  EXPECT_EQ(rows(station.pool_, "select username from users"), std::vector<std::string>{"bea"});
}

TEST(RemoveUser, AFailedDeleteKeepsTheUserListedAndLoggedIn) {
  Station station;
  station.seed({{kAda, 'a'}, {kBea, 'b'}}, "ada");
  // The delete must succeed before anyone is logged out. Otherwise ada would be thrown out of a
  // station that still lists her.
  exec(station.pool_, "CREATE TRIGGER full BEFORE DELETE ON users BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
  const std::string reply = station.remove("ada");
  EXPECT_EQ(reply.rfind("\"Could not access app database: ", 0), 0u) << reply;
  EXPECT_EQ(station.names(), (std::vector<std::string>{"ada", "bea"}));
  ASSERT_TRUE(station.current().has_value());
  EXPECT_EQ(station.current()->username, "ada");
  EXPECT_TRUE(station.host_->take().empty());
}

// A database from an older version holds the page's digests as they were sent.
TEST(OlderDatabase, DigestsStillLogInAndAreReplacedByTheirHashes) {
  TempDir dir;
  const application_db::DbPool pool = open_migrated(dir / "persistence-1.db");
  // A name that a new user could not have any more still loads and logs in.
  const std::string long_name(100, 'l');
  // The digests go into the password column directly, past add_user and its hashing, and the model
  // is then loaded from the table and not seeded.
  exec(pool, "INSERT INTO users (username, password, role) VALUES ('ada', '" + pin('a') + "', 'admin'), ('ulf', '" +
                 pin('b') + "', 'user'), ('" + long_name + "', '" + pin('c') + "', 'user');");
  auto loaded = model::load_all_from_db(pool);
  ASSERT_TRUE(loaded.has_value());
  AppHandle app;
  auto model = std::make_shared<ModelState>(std::move(*loaded));
  app.state->manage(model);
  SimulatedLoginGate login;
  app.state->manage(login.gate);
  // The event host must be in place before the dispatcher is built, since the dispatcher keeps its
  // own copy of the handle and would not see a later assignment.
  app.events = std::make_shared<RecordingEventHost>();
  boost::asio::io_context io;
  Dispatcher dispatcher(io.get_executor(), app);
  CallRecorder recorder;
  int id = 0;
  const auto log_in = [&](const char* name, char digit) {
    dispatcher.dispatch(recorder.call(
        id, "user_authenticate",
        json_payload((std::string(R"({"username":")") + name + R"(","password":")" + pin(digit) + "\"}").c_str())));
    io.run();
    io.restart();
    // The id rises only after the wait, so the answer belongs to the call just made. If none
    // comes, the JSON of a default Reply fails the comparison.
    return recorder.wait(id++).value_or(Reply{}).json;
  };

  EXPECT_EQ(log_in("ulf", 'a'), "\"PasswordIncorrect\"");
  // A wrong PIN must not replace the digest, or the right one would stop working.
  EXPECT_EQ(rows(pool, "select password from users where username = 'ulf'"), std::vector<std::string>{pin('b')});

  EXPECT_EQ(log_in("ulf", 'b'), "\"Success\"");
  const std::vector<std::string> stored = rows(pool, "select password from users where username = 'ulf'");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_TRUE(stored[0].starts_with("$argon2id$")) << stored[0];
  EXPECT_EQ(model::check_password(stored[0], pin('b')), model::PasswordCheck::Match);
  // The model and the table must hold the same hash: the next log-in is checked against the model,
  // and a restart loads the table.
  EXPECT_EQ(model->lock()->users[1].password, stored[0]);
  EXPECT_EQ(rows(pool, "select role from users where username = 'ulf'"), std::vector<std::string>{"user"});
  // The next log-in goes through the hash; the other user's digest is untouched until its own.
  EXPECT_EQ(log_in("ulf", 'b'), "\"Success\"");
  EXPECT_EQ(log_in("ulf", 'a'), "\"PasswordIncorrect\"");
  EXPECT_EQ(rows(pool, "select password from users where username = 'ada'"), std::vector<std::string>{pin('a')});
  // The name has 100 characters. The limit of 64 applies when a user is added, not when one logs
  // in.
  EXPECT_EQ(log_in(long_name.c_str(), 'c'), "\"Success\"");
}

}  // namespace
}  // namespace tabulon::commands
