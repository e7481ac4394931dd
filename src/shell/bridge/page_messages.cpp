/*
 * Turns one text posted by a page into a typed message or a refusal, and writes the back end's
 * messages as JSON text. Reading runs in a fixed order: the nesting is measured on the raw text,
 * lone surrogate escapes are mended, the text is parsed without exceptions, and `read_message`
 * picks the fields by kind. Failures travel as return values, and only those of an invoke with a
 * readable id name a call to answer. The writing functions share no state with the reading.
 */
#include "shell/bridge/page_messages.h"

#include <cmath>
#include <limits>

#include "base/excerpt.h"
#include "shell/bridge/message_scan.h"
#include "wire/json_writer.h"

namespace tabulon::shell::bridge {
namespace {

constexpr double kIdLimit = 4294967296.0;  // 2^32

// A page's callback ids are JavaScript numbers: any integral value in range names one, -0 as well.
std::optional<std::uint32_t> id_value(const wire::Json& value) {
  if (value.is_number_unsigned()) {
    const auto id = value.get<std::uint64_t>();
    if (id > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(id);
  }
  // Unsigned values are settled above, so what remains here is a literal with a minus sign: -0
  // reads as id 0, while -1 is refused.
  if (value.is_number_integer()) {
    if (value.get<std::int64_t>() != 0) return std::nullopt;
    return 0;
  }
  if (value.is_number_float()) {
    const double id = value.get<double>();
    // The range is tested before the cast, because converting an out-of-range double is undefined;
    // the negated form also turns NaN away. So 1e3 becomes 1000, while 1.5 (floor 1) and
    // 4294967296.0 are refused.
    if (!(id >= 0.0 && id < kIdLimit) || std::floor(id) != id) return std::nullopt;
    return static_cast<std::uint32_t>(id);
  }
  return std::nullopt;
}

base::Expected<std::uint32_t, std::string> read_id(const wire::Json& message, const char* key) {
  const auto it = message.find(key);
  if (it == message.end()) return base::unexpected(std::string("missing ") + key);
  const auto id = id_value(*it);
  if (!id) return base::unexpected(std::string(key) + " is not an unsigned 32-bit number");
  return *id;
}

base::Expected<std::string, std::string> read_text(const wire::Json& message, const char* key) {
  const auto it = message.find(key);
  if (it == message.end() || !it->is_string()) return base::unexpected(std::string(key) + " is not a text");
  return it->get<std::string>();
}

// Moved out, not copied: the message is not needed afterwards.
wire::Json take_payload(wire::Json& message, wire::Json missing) {
  // A payload sent as null counts as present and stays null; `missing` is used only when the key
  // is absent.
  const auto it = message.find("payload");
  return it == message.end() ? missing : std::move(*it);
}

// The id of an invoke that cannot be parsed, read from the text as it stands.
std::optional<std::uint32_t> recover_invoke_id(std::string_view text) {
  // The scalar is compared as written in the text, which is why the expected value includes its
  // quotes.
  if (top_level_scalar(text, "kind") != std::optional<std::string_view>("\"invoke\"")) return std::nullopt;
  const auto id_text = top_level_scalar(text, "id");
  if (!id_text) return std::nullopt;
  // Parsing just this fragment lets `id_value` apply the same rules as for a readable message: 7.0
  // is id 7, a quoted "7" is none.
  const wire::Json id = wire::Json::parse(id_text->begin(), id_text->end(), nullptr, false);
  return id.is_discarded() ? std::nullopt : id_value(id);
}

base::Unexpected<Refusal> refuse(std::string reason, std::optional<std::uint32_t> reply_id) {
  return base::unexpected(Refusal{std::move(reason), reply_id});
}

base::Expected<PageMessage, Refusal> read_message(wire::Json& message) {
  if (!message.is_object()) return refuse("the message is not an object", std::nullopt);
  auto kind = read_text(message, "kind");
  if (!kind) return refuse(std::move(kind).error(), std::nullopt);

  if (*kind == "invoke") {
    auto id = read_id(message, "id");
    if (!id) return refuse(std::move(id).error(), std::nullopt);
    auto cmd = read_text(message, "cmd");
    // The id is known from here on, so the refusal can be answered: an invoke with id 7 and no cmd
    // is refused with reply id 7.
    if (!cmd) return refuse(std::move(cmd).error(), *id);
    return PageMessage(InvokeMessage{*id, std::move(*cmd), take_payload(message, wire::Json::object())});
  }
  if (*kind == "listen" || *kind == "unlisten") {
    auto event = read_text(message, "event");
    if (!event) return refuse(std::move(event).error(), std::nullopt);
    auto handler = read_id(message, "handler");
    if (!handler) return refuse(std::move(handler).error(), std::nullopt);
    if (*kind == "listen") {
      std::optional<std::uint32_t> reply;
      // Presence decides, not value: without the key the listen goes unanswered, while an id of
      // null is refused as no number.
      if (message.contains("id")) {
        auto id = read_id(message, "id");
        if (!id) return refuse(std::move(id).error(), std::nullopt);
        reply = *id;
      }
      return PageMessage(ListenMessage{std::move(*event), *handler, reply});
    }
    return PageMessage(UnlistenMessage{std::move(*event), *handler});
  }
  if (*kind == "emit") {
    auto event = read_text(message, "event");
    if (!event) return refuse(std::move(event).error(), std::nullopt);
    // An emit without a payload carries null, where an invoke gets an empty object.
    return PageMessage(EmitMessage{std::move(*event), take_payload(message, nullptr)});
  }
  return refuse("unknown message kind `" + base::excerpt(*kind) + "`", std::nullopt);
}

}  // namespace

base::Expected<PageMessage, Refusal> parse_page_message(std::string_view text) {
  // Exactly 512 levels still pass. At 513 the text is never parsed, so the id has to come from a
  // scan of the text.
  if (nesting_depth(text) > kMaxMessageDepth) {
    return refuse("the message nests deeper than " + std::to_string(kMaxMessageDepth) + " levels",
                  recover_invoke_id(text));
  }
  const std::optional<std::string> mended = replace_lone_surrogate_escapes(text);
  // `json` only views `mended` or `text`, so both must outlive the parse.
  const std::string_view json = mended ? std::string_view(*mended) : text;
  wire::Json message = wire::Json::parse(json.begin(), json.end(), nullptr, false);
  if (message.is_discarded()) return refuse("the message is not JSON", recover_invoke_id(text));
  return read_message(message);
}

std::string reply_message(std::uint32_t id, bool ok, std::string_view value_json) {
  wire::JsonWriter w;
  w.begin_object().key("kind").string("reply").key("id").unsigned_integer(id).key("ok").boolean(ok);
  // The value goes in unescaped, so it must be one complete JSON value; plain text has to be
  // quoted by the caller first.
  w.key("value").raw(value_json).end_object();
  return std::move(w).text();
}

std::string refused_message(const std::vector<IdRange>& ids, std::string_view value_json) {
  wire::JsonWriter w;
  w.begin_object().key("kind").string("refused").key("ids").begin_array();
  // Each range becomes a pair, so {3,5} and {9,9} are written as [[3,5],[9,9]] and answer four
  // calls.
  for (const IdRange& range : ids) w.begin_array().unsigned_integer(range.first).unsigned_integer(range.last).end_array();
  w.end_array().key("value").raw(value_json).end_object();
  return std::move(w).text();
}

std::string event_message(std::uint32_t handler, std::string_view event, std::string_view payload_json) {
  wire::JsonWriter w;
  w.begin_object().key("kind").string("event").key("handler").unsigned_integer(handler);
  w.key("event").string(event).key("payload").raw(payload_json).end_object();
  return std::move(w).text();
}

// `whole_message` cuts the final "}" off this text and appends the payload, so the object must
// stay closed by that one character, with its members in the order `event_message` uses.
std::string event_head(std::uint32_t handler, std::string_view event) {
  wire::JsonWriter w;
  w.begin_object().key("kind").string("event").key("handler").unsigned_integer(handler);
  w.key("event").string(event).end_object();
  return std::move(w).text();
}

std::string callback_message(std::uint32_t id, std::string_view payload_json) {
  wire::JsonWriter w;
  w.begin_object().key("kind").string("callback").key("id").unsigned_integer(id);
  w.key("payload").raw(payload_json).end_object();
  return std::move(w).text();
}

}  // namespace tabulon::shell::bridge
