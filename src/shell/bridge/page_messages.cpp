#include "shell/bridge/page_messages.h"

#include <limits>

#include "wire/json_writer.h"

namespace tabulon::shell::bridge {
namespace {

wire::Expected<std::uint32_t, std::string> read_id(const wire::Json& message, const char* key) {
  const auto it = message.find(key);
  if (it == message.end()) return wire::unexpected(std::string("missing ") + key);
  if (!it->is_number_unsigned() || it->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    return wire::unexpected(std::string(key) + " is not an unsigned 32-bit number");
  }
  return static_cast<std::uint32_t>(it->get<std::uint64_t>());
}

wire::Expected<std::string, std::string> read_text(const wire::Json& message, const char* key) {
  const auto it = message.find(key);
  if (it == message.end() || !it->is_string()) return wire::unexpected(std::string(key) + " is not a text");
  return it->get<std::string>();
}

wire::Json payload_of(const wire::Json& message, wire::Json missing) {
  const auto it = message.find("payload");
  return it == message.end() ? missing : *it;
}

}  // namespace

wire::Expected<PageMessage, std::string> parse_page_message(std::string_view text) {
  const wire::Json message = wire::Json::parse(text.begin(), text.end(), nullptr, false);
  if (message.is_discarded()) return wire::unexpected(std::string("the message is not JSON"));
  if (!message.is_object()) return wire::unexpected(std::string("the message is not an object"));
  auto kind = read_text(message, "kind");
  if (!kind) return wire::unexpected(std::move(kind).error());

  if (*kind == "invoke") {
    auto id = read_id(message, "id");
    if (!id) return wire::unexpected(std::move(id).error());
    auto cmd = read_text(message, "cmd");
    if (!cmd) return wire::unexpected(std::move(cmd).error());
    return PageMessage(InvokeMessage{*id, std::move(*cmd), payload_of(message, wire::Json::object())});
  }
  if (*kind == "listen" || *kind == "unlisten") {
    auto event = read_text(message, "event");
    if (!event) return wire::unexpected(std::move(event).error());
    auto handler = read_id(message, "handler");
    if (!handler) return wire::unexpected(std::move(handler).error());
    if (*kind == "listen") {
      std::optional<std::uint32_t> reply;
      if (message.contains("id")) {
        auto id = read_id(message, "id");
        if (!id) return wire::unexpected(std::move(id).error());
        reply = *id;
      }
      return PageMessage(ListenMessage{std::move(*event), *handler, reply});
    }
    return PageMessage(UnlistenMessage{std::move(*event), *handler});
  }
  if (*kind == "emit") {
    auto event = read_text(message, "event");
    if (!event) return wire::unexpected(std::move(event).error());
    return PageMessage(EmitMessage{std::move(*event), payload_of(message, nullptr)});
  }
  return wire::unexpected("unknown message kind `" + *kind + "`");
}

std::string reply_message(std::uint32_t id, bool ok, std::string_view value_json) {
  wire::JsonWriter w;
  w.begin_object().key("kind").string("reply").key("id").unsigned_integer(id).key("ok").boolean(ok);
  w.key("value").raw(value_json).end_object();
  return std::move(w).text();
}

std::string event_message(std::uint32_t handler, std::string_view event, std::string_view payload_json) {
  wire::JsonWriter w;
  w.begin_object().key("kind").string("event").key("handler").unsigned_integer(handler);
  w.key("event").string(event).key("payload").raw(payload_json).end_object();
  return std::move(w).text();
}

std::string callback_message(std::uint32_t id, std::string_view payload_json) {
  wire::JsonWriter w;
  w.begin_object().key("kind").string("callback").key("id").unsigned_integer(id);
  w.key("payload").raw(payload_json).end_object();
  return std::move(w).text();
}

}  // namespace tabulon::shell::bridge
