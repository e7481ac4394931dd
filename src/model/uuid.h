// Measurement identifiers: time-ordered version-7 UUIDs. The leading 48 bits hold the Unix time in
// milliseconds, then the version, a 42-bit counter split around the variant bits, and 32 random
// bits; identifiers made later in the process compare greater.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tabulon::model {

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

// The 36-character hyphenated form with lower-case digits.
std::string to_text(const Uuid& uuid);

// Accepts 32 hexadecimal digits, the hyphenated 8-4-4-4-12 form, that form in braces, and
// "urn:uuid:" followed by it; digits in either case. Anything else gives nothing.
std::optional<Uuid> parse_uuid(std::string_view text);

// Makes version-7 identifiers from a millisecond clock and a source of random bytes (both
// replaceable for tests). Within one millisecond, and when the clock steps back, the counter is
// incremented so that every identifier is greater than the one before; a new millisecond reseeds
// it from random bits with its top bit clear, leaving room to count.
class UuidV7Generator {
 public:
  using Clock = std::function<std::uint64_t()>;  // Unix time, milliseconds
  using Random = std::function<void(std::span<std::uint8_t>)>;

  UuidV7Generator(Clock clock, Random random);

  Uuid next();

 private:
  std::uint64_t reseeded_counter();

  Clock clock_;
  Random random_;
  std::uint64_t last_millis_ = 0;
  std::uint64_t counter_ = 0;
  bool started_ = false;
};

// The process-wide generator on the system clock and the kernel's random source; thread-safe.
Uuid generate_uuid_v7();

}  // namespace tabulon::model
