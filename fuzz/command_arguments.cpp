// Feeds arbitrary bytes through the argument decoding of every command: the first byte picks the
// command, the rest is the payload (JSON when it parses, otherwise a bytes payload). Decoding must
// either succeed or refuse with one of the dispatcher's texts; nothing may crash or leak.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "commands/argument_check.h"
#include "commands/command_table.h"

namespace {

bool is_refusal_text(std::string_view text) {
  return text.starts_with("command ") || text.starts_with("invalid args `");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tabulon::commands;
  if (size == 0) return 0;
  const std::size_t position = data[0] % kCommandCount;
  const std::uint8_t* first = data + 1;
  const std::uint8_t* last = data + size;

  InvokeCall call;
  call.command = std::string(kCommandNames[position]);
  wire::Json payload = wire::Json::parse(first, last, nullptr, /*allow_exceptions=*/false);
  if (payload.is_discarded()) {
    call.payload = std::vector<std::uint8_t>(first, last);
  } else {
    call.payload = std::move(payload);
  }
  const std::optional<std::string> refusal = argument_refusal(position, call);
  if (refusal && !is_refusal_text(*refusal)) {
    std::fprintf(stderr, "unexpected refusal for %s: %s\n", call.command.c_str(), refusal->c_str());
    std::abort();
  }
  return 0;
}
