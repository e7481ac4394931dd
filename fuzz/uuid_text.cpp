// Feeds arbitrary text to identifier parsing, as measurement ids arrive from the pages. An
// identifier read must print in the hyphenated form and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "model/uuid.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tabulon::model;
  const auto uuid = parse_uuid(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!uuid) return 0;
  const std::string text = to_text(*uuid);
  const auto again = parse_uuid(text);
  if (text.size() != 36 || !again || *again != *uuid) {
    std::fprintf(stderr, "identifier %s does not read back\n", text.c_str());
    std::abort();
  }
  return 0;
}
