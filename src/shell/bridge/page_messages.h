// The page bridge's messages (docs/page-bridge.md): what a page posts, read without exceptions,
// and what the back end sends back, written with the wire writer. JSON always travels as data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/expected.h"
#include "wire/json_reader.h"

namespace tabulon::shell::bridge {

struct InvokeMessage {
  std::uint32_t id = 0;  // the page's reply callback
  std::string cmd;
  wire::Json payload;  // the argument object ({} when the page sent none)
};

struct ListenMessage {
  std::string event;
  std::uint32_t handler = 0;
  std::optional<std::uint32_t> id;  // the page's reply callback, when it waits for the answer
};

struct UnlistenMessage {
  std::string event;
  std::uint32_t handler = 0;
};

struct EmitMessage {
  std::string event;
  wire::Json payload;
};

using PageMessage = std::variant<InvokeMessage, ListenMessage, UnlistenMessage, EmitMessage>;

// Deeper messages are refused before they are parsed: copying, destroying or writing a value
// recurses once per level, and a page could otherwise overflow the main thread's stack.
inline constexpr std::size_t kMaxMessageDepth = 512;

// Why a posted text was refused, and the id of the invoke to answer when it could still be read:
// every invoke that has an id gets exactly one reply.
struct Refusal {
  std::string reason;
  std::optional<std::uint32_t> reply_id;
};

// One posted text. Lone surrogate escapes (which JSON.stringify writes for lone surrogates) read
// as U+FFFD.
base::Expected<PageMessage, Refusal> parse_page_message(std::string_view text);

// {"kind":"reply","id":…,"ok":…,"value":…}; `value_json` is already-written JSON.
std::string reply_message(std::uint32_t id, bool ok, std::string_view value_json);

// The calls from `first` to `last`, both included.
struct IdRange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  friend bool operator==(IdRange, IdRange) = default;
};
// {"kind":"refused","ids":[[first,last],…],"value":…}: every call in the ranges answered as by a
// reply with ok false and that value, in the order of the ranges.
std::string refused_message(const std::vector<IdRange>& ids, std::string_view value_json);
// {"kind":"event","handler":…,"event":…,"payload":…}
std::string event_message(std::uint32_t handler, std::string_view event, std::string_view payload_json);
// {"kind":"event","handler":…,"event":…}: an event's envelope, which travels to the page beside its
// payload text so that the page can keep that text as it is and read it only when it must.
std::string event_head(std::uint32_t handler, std::string_view event);
// {"kind":"callback","id":…,"payload":…}
std::string callback_message(std::uint32_t id, std::string_view payload_json);

}  // namespace tabulon::shell::bridge
