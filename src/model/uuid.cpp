/*
 * Makes, writes and reads UUIDs. New ones come from one process-wide generator behind a mutex,
 * which puts the milliseconds first, then a counter, then random bytes, so that byte order follows
 * creation order. The generator keeps the last millisecond and the counter between calls, and
 * reseeds the counter only when the millisecond moves forward, which preserves that order.
 */
#include "model/uuid.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <random>

namespace tabulon::model {
namespace {

constexpr std::uint64_t kCounterBits = 42;
constexpr std::uint64_t kCounterLimit = std::uint64_t{1} << kCounterBits;
constexpr char kHexDigits[] = "0123456789abcdef";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 32 digits, with hyphens allowed only at the positions of the 8-4-4-4-12 form when `hyphenated`.
std::optional<Uuid> parse_digits(std::string_view text, bool hyphenated) {
  if (text.size() != (hyphenated ? 36u : 32u)) return std::nullopt;
  Uuid uuid;
  std::size_t digit = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (hyphenated && (i == 8 || i == 13 || i == 18 || i == 23)) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    const int value = hex_value(text[i]);
    if (value < 0) return std::nullopt;
    // Two digits fill one byte, high half first: "7f" ORs 0x70 and then 0x0f into a byte that
    // started at zero.
    uuid.bytes[digit / 2] = static_cast<std::uint8_t>(uuid.bytes[digit / 2] | (digit % 2 == 0 ? value << 4 : value));
    ++digit;
  }
  return uuid;
}

// `prefix` must be in lower case, since only `text` is folded.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != prefix[i]) return false;
  }
  return true;
}

void system_random(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    // getrandom may fill only part of the buffer or be interrupted by a signal, so the loop goes
    // on from `filled`.
    const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      // No kernel randomness (it never happens on a running system): fall back to the standard
      // engine rather than fail, since only uniqueness within this process matters here.
      static std::mt19937_64 engine{std::random_device{}()};
      for (; filled < out.size(); ++filled) out[filled] = static_cast<std::uint8_t>(engine());
    }
  }
}

std::uint64_t system_millis() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace

std::string to_text(const Uuid& uuid) {
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < uuid.bytes.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping, at two digits a byte.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kHexDigits[uuid.bytes[i] >> 4]);
    text.push_back(kHexDigits[uuid.bytes[i] & 0x0f]);
  }
  return text;
}

std::optional<Uuid> parse_uuid(std::string_view text) {
  if (starts_with_ignoring_case(text, "urn:uuid:")) return parse_digits(text.substr(9), true);
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    return parse_digits(text.substr(1, 36), true);
  }
  return parse_digits(text, text.size() == 36);
}

UuidV7Generator::UuidV7Generator(Clock clock, Random random) : clock_(std::move(clock)), random_(std::move(random)) {}

std::uint64_t UuidV7Generator::reseeded_counter() {
  std::array<std::uint8_t, 8> seed{};
  random_(seed);
  std::uint64_t value = 0;
  for (std::uint8_t byte : seed) value = (value << 8) | byte;
  // The mask keeps 41 bits, so the counter's top bit is clear and at least 2^41 increments remain
  // before the limit.
  return value & (kCounterLimit / 2 - 1);
}

Uuid UuidV7Generator::next() {
  const std::uint64_t now = clock_() & 0xffff'ffff'ffffULL;
  // A clock that stands still or steps back takes the counting branch and leaves `last_millis_`
  // alone, so the new identifier is still greater. The same holds after a borrowed millisecond,
  // until the clock passes it.
  if (!started_ || now > last_millis_) {
    started_ = true;
    last_millis_ = now;
    counter_ = reseeded_counter();
  } else if (++counter_ == kCounterLimit) {
    // The counter ran out within one millisecond: borrow the next one.
    ++last_millis_;
    counter_ = reseeded_counter();
  }

  Uuid uuid;
  // The most significant byte goes first, with shifts of 40, 32 and so on down to 0, so comparing
  // bytes compares times.
  for (int i = 0; i < 6; ++i) uuid.bytes[i] = static_cast<std::uint8_t>(last_millis_ >> (40 - 8 * i));
  const std::uint64_t high = counter_ >> 30;           // 12 bits beside the version
  const std::uint64_t low = counter_ & 0x3fff'ffffULL;  // 30 bits beside the variant
  // Version 7 takes the upper four bits and the top four of the counter's 12 sit below it; the
  // cast for the next byte keeps the other eight.
  uuid.bytes[6] = static_cast<std::uint8_t>(0x70 | (high >> 8));
  uuid.bytes[7] = static_cast<std::uint8_t>(high);
  // The variant bits 10 lead, followed by the top six of the low 30 bits.
  uuid.bytes[8] = static_cast<std::uint8_t>(0x80 | (low >> 24));
  uuid.bytes[9] = static_cast<std::uint8_t>(low >> 16);
  uuid.bytes[10] = static_cast<std::uint8_t>(low >> 8);
  uuid.bytes[11] = static_cast<std::uint8_t>(low);
  random_(std::span<std::uint8_t>(uuid.bytes).subspan(12, 4));
  return uuid;
}

Uuid generate_uuid_v7() {
  static std::mutex mutex;
  static UuidV7Generator generator(system_millis, system_random);
  // The generator and the fallback engine in system_random have no lock of their own; this one
  // covers both.
  std::lock_guard lock(mutex);
  return generator.next();
}

}  // namespace tabulon::model
