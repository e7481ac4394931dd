#include "commands/command_names.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "commands/command_table.h"

namespace tabulon::commands {

namespace {

constexpr std::size_t kShortest = std::ranges::min(kCommandNames, {}, &std::string_view::size).size();
constexpr std::size_t kLongest = std::ranges::max(kCommandNames, {}, &std::string_view::size).size();
constexpr std::size_t kMostOfOneLength = 4;

// For each length, the table positions of the names that have it.
struct LengthBucket {
  std::array<std::size_t, kMostOfOneLength> positions{};
  std::size_t count = 0;
};

constexpr auto kBuckets = [] {
  std::array<LengthBucket, kLongest + 1> buckets{};
  for (std::size_t i = 0; i < kCommandNames.size(); ++i) {
    LengthBucket& bucket = buckets[kCommandNames[i].size()];
    if (bucket.count == kMostOfOneLength) throw "more command names of one length than a bucket holds";
    bucket.positions[bucket.count++] = i;
  }
  return buckets;
}();

}  // namespace

std::optional<std::size_t> match_command(std::string_view name) {
  const std::size_t length = name.size();
  if (length < kShortest || length > kLongest) return std::nullopt;
  const LengthBucket& bucket = kBuckets[length];
  for (std::size_t k = 0; k < bucket.count; ++k) {
    const std::size_t position = bucket.positions[k];
    if (std::memcmp(kCommandNames[position].data(), name.data(), length) == 0) return position;
  }
  return std::nullopt;
}

}  // namespace tabulon::commands
