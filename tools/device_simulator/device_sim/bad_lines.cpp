/*
 * Builds each faulty line from its kind and index alone, so nothing is remembered between calls
 * and any line can be made again. One table of option texts serves the lookups in both directions.
 * bad_line closes most lines with the protocol's reply end, but leaves the broken-number line to
 * the protocol, so that everything around the number follows the current settings.
 */
#include "device_sim/bad_lines.h"

#include <array>
#include <cstdint>

namespace device_sim {
namespace {

struct Option {
  BadLine kind;
  std::string_view text;
};
constexpr std::array<Option, 6> kOptions = {{{BadLine::Unrecognized, "unrecognized"},
                                             {BadLine::BadNumber, "bad-number"},
                                             {BadLine::NotUtf8, "not-utf8"},
                                             {BadLine::Random, "random"},
                                             {BadLine::TooLong, "too-long"},
                                             {BadLine::Long, "long"}}};

// splitmix64: a well-mixed 64-bit value for each input, so random line i needs no state.
std::uint64_t mixed(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

std::string random_bytes(std::size_t index) {
  std::uint64_t state = mixed(index);
  // The first mixed value gives the length, 0 to 63, and each later one gives a byte.
  std::string bytes(state % 64, '\0');
  for (char& c : bytes) {
    state = mixed(state);
    auto b = static_cast<unsigned char>(state);
    if (b == '\r' || b == '\n') b = 0;  // a line end would make two lines of one
    c = static_cast<char>(b);
  }
  return bytes;
}

}  // namespace

std::string_view bad_line_option(BadLine kind) {
  for (const Option& o : kOptions) {
    if (o.kind == kind) return o.text;
  }
  return "unrecognized";
}

// The match is exact, so a different case or a stray blank yields nullopt.
std::optional<BadLine> bad_line_from_option(std::string_view text) {
  for (const Option& o : kOptions) {
    if (o.text == text) return o.kind;
  }
  return std::nullopt;
}

std::string bad_line(BadLine kind, std::size_t index, const Protocol& protocol) {
  const std::string& end = protocol.reply_end();
  const std::string number = std::to_string(index);
  switch (kind) {
    case BadLine::Unrecognized: return "junk-" + number + end;
    // No `end` is added here: the position layout closes the line with the selected terminator.
    // Index 7 gives "7.5.5" as the number.
    case BadLine::BadNumber: return protocol.position_line_with_value(0, number + ".5.5");
    case BadLine::NotUtf8: return "\xff\xfe-" + number + end;
    case BadLine::Random: return random_bytes(index) + end;
    case BadLine::TooLong: return std::string(kTooLongLineBytes, 'L') + end;
    case BadLine::Long: return std::string(kLongLineBytes, 'l') + end;
  }
  return end;
}

}  // namespace device_sim
