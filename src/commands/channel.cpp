/*
 * Reads the numeric id out of the text a page sends for a channel, refusing whatever is not the
 * exact prefix followed by a 32-bit decimal number.
 */
#include "commands/channel.h"

#include <charconv>
#include <string>

namespace tabulon::commands {

namespace {
constexpr std::string_view kExpectedChannel = "a channel reference `__CHANNEL__:<id>`";
}  // namespace

wire::ReadResult<std::uint32_t> read_channel_id(const wire::Json& value) {
  if (!value.is_string()) return base::unexpected(wire::invalid_type(value, kExpectedChannel));
  const auto& text = value.get_ref<const std::string&>();
  const auto refuse = [&] { return base::unexpected(wire::invalid_value(wire::describe_value(value), kExpectedChannel)); };
  if (!text.starts_with(kChannelPrefix)) return refuse();
  const char* first = text.data() + kChannelPrefix.size();
  const char* last = text.data() + text.size();
  std::uint32_t id = 0;
  const auto [end, ec] = std::from_chars(first, last, id);
  // Parsing stops at the first non-digit, so 12x leaves end short of last and is refused;
  // 4294967296 overflows and sets ec.
  if (ec != std::errc() || end != last || first == last) return refuse();
  return id;
}

}  // namespace tabulon::commands
