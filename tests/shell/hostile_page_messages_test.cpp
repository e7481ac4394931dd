// What a script in a window can post, taken the way the shell takes it: the value evaluated by
// JavaScriptCore, turned into the posted text, parsed, and logged when it is refused. Every case
// ends in a message to act on or a refusal, an invoke with a readable id gets its answer, and no
// text of the page can make the log say more than one line.
#include <gtest/gtest.h>

#include <jsc/jsc.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "messages/events.h"
#include "platform/log/line_format.h"
#include "shell/bridge/page_messages.h"
#include "shell/desktop/gobject_ptr.h"
#include "shell/desktop/web_window.h"

namespace tabulon::shell::bridge {
namespace {

const std::string kForged = "x\n2099-01-01T00:00:00.000000Z ERROR tabulon_lib: FORGED LINE";

// Evaluates `script` as a page's script would and hands the value to the shell's first step.
class PageScript {
 public:
  std::optional<std::string> posted(const std::string& script) {
    g_autoptr(JSCValue) value = jsc_context_evaluate(context_.get(), script.c_str(), -1);
    if (JSCException* exception = jsc_context_get_exception(context_.get())) {
      ADD_FAILURE() << script << ": " << jsc_exception_get_message(exception);
      jsc_context_clear_exception(context_.get());
    }
    return desktop::posted_text(value);
  }

 private:
  desktop::GObjectPtr<JSCContext> context_{jsc_context_new()};
};

// The invoke message around a payload text, as a script would build it by hand.
std::string invoke_text(const std::string& payload_script) {
  return "'{\"kind\":\"invoke\",\"id\":7,\"cmd\":\"connect\",\"payload\":' + " + payload_script + " + '}'";
}

std::string nested(int levels) {
  return "'['.repeat(" + std::to_string(levels) + ") + ']'.repeat(" + std::to_string(levels) + ")";
}

// The line the shell writes when it refuses a listener or an event of a page.
std::string refusal_line(const std::string& event) {
  const log::Fields fields{{"window", "main"}, {"event", event}};
  const log::Record record{log::Level::Warn, "tabulon_lib::shell", "refused an event listener", &fields, nullptr};
  return log::format_line(record, std::chrono::system_clock::time_point{}, false);
}

struct Outcome {
  enum Kind { Invoke, Listen, Refused, NotText } kind;
  std::optional<std::uint32_t> id;  // the invoke's id, or the id its refusal answers
};

struct Case {
  std::string name;
  std::string script;
  Outcome expected;
};

TEST(HostilePageMessages, EachGetsItsAnswerOrItsRefusal) {
  // The message object counts as one level, so a payload may nest one level less than the limit.
  const int payload_limit = static_cast<int>(kMaxMessageDepth) - 1;
  const std::vector<Case> cases{
      {"nesting at the limit", invoke_text(nested(payload_limit)), {Outcome::Invoke, 7}},
      {"nesting one past the limit", invoke_text(nested(payload_limit + 1)), {Outcome::Refused, 7}},
      {"nesting 100000 deep", invoke_text(nested(100000)), {Outcome::Refused, 7}},
      {"nesting 100000 deep before the id",
       "'{\"kind\":\"invoke\",\"payload\":' + " + nested(100000) + " + ',\"id\":8,\"cmd\":\"x\"}'",
       {Outcome::Refused, 8}},
      {"unclosed nesting", "'{\"kind\":\"invoke\",\"id\":9,\"cmd\":\"x\",\"payload\":' + '['.repeat(100000)",
       {Outcome::Refused, 9}},
      {"lone high surrogate", "JSON.stringify({kind: 'invoke', id: 7, cmd: 'connect', payload: {comPort: '\\ud800'}})",
       {Outcome::Invoke, 7}},
      {"lone low surrogate", "JSON.stringify({kind: 'invoke', id: 7, cmd: 'connect', payload: {comPort: '\\udc00'}})",
       {Outcome::Invoke, 7}},
      {"raw lone surrogate", invoke_text("'{\"comPort\":\"\\ud800\"}'"), {Outcome::Refused, 7}},
      {"huge number", invoke_text("'{\"comPort\":1e400}'"), {Outcome::Refused, 7}},
      {"huge negative number", invoke_text("'[-1e400]'"), {Outcome::Refused, 7}},
      {"id of -0", "'{\"kind\":\"invoke\",\"id\":-0,\"cmd\":\"connect\"}'", {Outcome::Invoke, 0}},
      {"id too large to read", "'{\"kind\":\"invoke\",\"id\":1e400,\"cmd\":\"connect\"}'", {Outcome::Refused, std::nullopt}},
      {"object instead of a text", "({kind: 'invoke', id: 7, cmd: 'connect'})", {Outcome::NotText, std::nullopt}},
      {"number instead of a text", "42", {Outcome::NotText, std::nullopt}},
      {"undefined", "undefined", {Outcome::NotText, std::nullopt}},
      {"newlines in an event name",
       "JSON.stringify({kind: 'listen', event: " + std::string("'x\\n2099-01-01T00:00:00.000000Z ERROR tabulon_lib: "
                                                                "FORGED LINE'") + ", handler: 1})",
       {Outcome::Listen, std::nullopt}},
      {"1 MiB event name", "JSON.stringify({kind: 'listen', event: 'a b'.repeat(349526), handler: 1})",
       {Outcome::Listen, std::nullopt}},
  };

  PageScript page;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto text = page.posted(c.script);
    if (c.expected.kind == Outcome::NotText) {
      EXPECT_FALSE(text.has_value());
      continue;
    }
    ASSERT_TRUE(text.has_value());
    auto parsed = parse_page_message(*text);
    if (c.expected.kind == Outcome::Refused) {
      ASSERT_FALSE(parsed.has_value());
      EXPECT_EQ(parsed.error().reply_id, c.expected.id) << parsed.error().reason;
      continue;
    }
    ASSERT_TRUE(parsed.has_value()) << parsed.error().reason;
    if (c.expected.kind == Outcome::Invoke) {
      ASSERT_TRUE(std::holds_alternative<InvokeMessage>(*parsed));
      const auto& invoke = std::get<InvokeMessage>(*parsed);
      EXPECT_EQ(invoke.id, c.expected.id);
      // What the shell does with an accepted payload: hand it on and write it out again.
      EXPECT_FALSE(invoke.payload.dump().empty());
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<ListenMessage>(*parsed));
    const std::string& event = std::get<ListenMessage>(*parsed).event;
    EXPECT_FALSE(messages::is_legal_event_name(event));
    const std::string line = refusal_line(event);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    EXPECT_LT(line.size(), 2048u);
  }
}

TEST(HostilePageMessages, LoneSurrogatesReadAsTheReplacementCharacter) {
  PageScript page;
  const auto read_port = [&](const std::string& port_script) {
    const auto text = page.posted("JSON.stringify({kind: 'invoke', id: 1, cmd: 'connect', payload: {comPort: " +
                                  port_script + "}})");
    auto parsed = parse_page_message(text.value_or(""));
    if (!parsed) return "refused: " + parsed.error().reason;
    return std::get<InvokeMessage>(*parsed).payload.at("comPort").get<std::string>();
  };
  EXPECT_EQ(read_port("'COM\\ud800'"), "COM\xEF\xBF\xBD");
  EXPECT_EQ(read_port("'\\udc00\\ud800x'"), "\xEF\xBF\xBD\xEF\xBF\xBDx");
  EXPECT_EQ(read_port("'\\ud800\\ud800\\udc00'"), "\xEF\xBF\xBD\xF0\x90\x80\x80");  // the pair after it stays
  EXPECT_EQ(read_port("'\\ud83d\\ude00'"), "\xF0\x9F\x98\x80");
  // A backslash written before the letters is text, not an escape.
  EXPECT_EQ(read_port("'\\\\ud800'"), "\\ud800");
}

TEST(HostilePageMessages, AForgedLineStaysInsideItsField) {
  const std::string line = refusal_line(kForged);
  EXPECT_EQ(line,
            "1970-01-01T00:00:00.000000Z  WARN tabulon_lib::shell: refused an event listener window=main "
            "event=\"x\\n2099-01-01T00:00:00.000000Z ERROR tabulon_lib: FORGED LINE\"\n");
}

}  // namespace
}  // namespace tabulon::shell::bridge
