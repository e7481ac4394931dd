// What the web views are served from: exact, case-sensitive lookup of a compressed file by key,
// decompressed in full into a new buffer on every fetch (nothing is cached).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "shell/assets/embedded_assets.h"

namespace tabulon::shell::assets {

class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  // The file's bytes, or nothing when no entry has that key or its stream fails to decompress.
  virtual std::optional<std::vector<std::uint8_t>> fetch(std::string_view key) const = 0;
  // Every entry, in table order, with its compressed bytes.
  virtual std::vector<EmbeddedAsset> list() const = 0;
};

// A provider over a sorted table of brotli streams (the embedded one, or a test's own).
class BrotliAssetTable : public AssetProvider {
 public:
  explicit BrotliAssetTable(std::vector<EmbeddedAsset> sorted_entries) : entries_(std::move(sorted_entries)) {}

  std::optional<std::vector<std::uint8_t>> fetch(std::string_view key) const override;
  std::vector<EmbeddedAsset> list() const override { return entries_; }

 private:
  std::vector<EmbeddedAsset> entries_;
};

// Decompresses one brotli stream through 4 KiB staging buffers; nothing on a stream error,
// a premature end included.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream);

}  // namespace tabulon::shell::assets
