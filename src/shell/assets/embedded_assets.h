// The pages compiled into the program: one brotli stream per file, keyed by "/" + its path in the
// built pages folder, sorted bytewise. The streams live in read-only data and are never copied.
// The table is generated at build time by tools/embed_assets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tabulon::shell::assets {

struct EmbeddedAsset {
  std::string_view key;                     // "/index.html", "/assets/client-….js"
  std::span<const std::uint8_t> compressed;  // one brotli stream
};

// Sorted by key.
std::vector<EmbeddedAsset> embedded_assets();

}  // namespace tabulon::shell::assets
