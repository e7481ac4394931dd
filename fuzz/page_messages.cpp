// Feeds arbitrary text through the page bridge's reader, as a page posts it: the message parser
// and the lexical scanner it stands on. A refusal must carry a reason; a read invoke must carry an
// object of arguments. Nothing may crash, recurse without bound or leak.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "shell/bridge/message_scan.h"
#include "shell/bridge/page_messages.h"
#include "fuzz_failure.h"

using fuzz_support::broken;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tabulon::shell::bridge;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  (void)nesting_depth(text);
  if (auto mended = replace_lone_surrogate_escapes(text)) {
    if (replace_lone_surrogate_escapes(*mended)) broken("mending left a lone surrogate escape");
  }
  for (const char* key : {"id", "kind", "cmd"}) {
    if (auto raw = top_level_scalar(text, key)) {
      if (raw->empty() || raw->data() < text.data() || raw->data() + raw->size() > text.data() + text.size()) {
        broken("a member's text outside the message");
      }
    }
  }

  auto message = parse_page_message(text);
  if (!message) {
    if (message.error().reason.empty()) broken("a refusal without a reason");
    return 0;
  }
  if (const auto* invoke = std::get_if<InvokeMessage>(&*message)) {
    if (!invoke->payload.is_object()) broken("an invoke whose arguments are not an object");
    (void)reply_message(invoke->id, true, invoke->payload.dump());
  }
  return 0;
}
