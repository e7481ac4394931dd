/*
 * Finds a key by binary search in the sorted entries and decodes the match with the streaming
 * brotli decoder, through fixed stack buffers. An unknown key and a stream that fails both come
 * out as an empty optional, so a caller cannot tell them apart.
 */
#include "shell/assets/asset_provider.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace tabulon::shell::assets {

std::optional<std::vector<std::uint8_t>> BrotliAssetTable::fetch(std::string_view key) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                   [](const EmbeddedAsset& e, std::string_view k) { return e.key < k; });
  // lower_bound gives the first key not less than the wanted one, which may be another: with "/a"
  // and "/c" stored, "/b" lands on "/c".
  if (it == entries_.end() || it->key != key) return std::nullopt;
  return brotli_decompress(it->compressed);
}

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream) {
  constexpr std::size_t kStaging = 4096;
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> output;
  output.reserve(stream.size());
  std::uint8_t staging_in[kStaging];
  std::uint8_t staging_out[kStaging];
  std::size_t consumed = 0;
  std::size_t available_in = 0;
  const std::uint8_t* next_in = staging_in;
  for (;;) {
    // Refill only once the decoder has used up the last chunk, or unread bytes would be
    // overwritten. A 10000-byte stream goes in as 4096, 4096 and 1808.
    if (available_in == 0 && consumed < stream.size()) {
      const std::size_t chunk = std::min(kStaging, stream.size() - consumed);
      std::copy_n(stream.data() + consumed, chunk, staging_in);
      consumed += chunk;
      available_in = chunk;
      next_in = staging_in;
    }
    std::size_t available_out = kStaging;
    std::uint8_t* next_out = staging_out;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Appended before the result is examined, since the call that reports success may also have
    // written the last bytes.
    output.insert(output.end(), staging_out, next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        return output;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (consumed >= stream.size() && available_in == 0) return std::nullopt;  // premature end
        continue;
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

}  // namespace tabulon::shell::assets
