/*
 * Version text is converted to numbers and back, and the program's fixed description is assembled
 * from constants on each call. The icon is drawn at compile time into a static array, and callers
 * get a view of it, while the other descriptions are returned as independent copies. One version
 * constant feeds both the configuration, as plain text, and the package information, in parsed
 * form.
 */
#include "config/application_config.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

namespace tabulon::config {
namespace {

// package_info dereferences the parsed form without a check, so an edit here must keep a text that
// SemanticVersion::parse accepts.
constexpr std::string_view kVersion = "1.2.5";

// Accepts "0" but not "01" or an empty text. from_chars takes no sign or space for an unsigned
// type and reports a value beyond 64 bits as an error; comparing the end pointer refuses
// leftovers, as in "12a".
bool parse_number(std::string_view text, std::uint64_t& out) {
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

bool valid_identifiers(std::string_view text) {
  if (text.empty()) return false;
  std::size_t start = 0;
  // The comparison includes the end of the text so that a trailing dot is caught: for "rc." the
  // second round starts at 3, finds an empty part and refuses it. For "rc.1" the start moves from
  // 0 to 3 to 5, and the loop ends.
  while (start <= text.size()) {
    const std::size_t dot = std::min(text.find('.', start), text.size());
    const std::string_view part = text.substr(start, dot - start);
    if (part.empty()) return false;
    for (const char c : part) {
      // The cast matters because isalnum is undefined for negative char values, which non-ASCII
      // bytes can have.
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
    }
    start = dot + 1;
  }
  return true;
}

// The icon: a blue square of four panes, a vertical dimension line with end ticks at its right
// and a horizontal one below it, edges softened by partial alpha, on a transparent background.
constexpr std::size_t kIconSide = 32;
constexpr std::array<std::uint8_t, kIconSide * kIconSide * 4> make_icon() {
  std::array<std::uint8_t, kIconSide * kIconSide * 4> px{};
  auto put = [&px](int x, int y, std::uint8_t alpha) {
    // Four bytes per pixel, row by row: pixel (3, 3) starts at (3 * 32 + 3) * 4 = 396.
    const auto i = (static_cast<std::size_t>(y) * kIconSide + static_cast<std::size_t>(x)) * 4;
    // Where shapes overlap, the more opaque pixel wins, so drawing order does not matter. The line
    // sets (27, 3) to 110 and the tick then raises it to 255.
    if (px[i + 3] >= alpha) return;
    px[i] = 50;
    px[i + 1] = 50;
    px[i + 2] = 255;
    px[i + 3] = alpha;
  };
  // The square, x and y 3..22, with a soft one-pixel rim and pane gaps at 12..13.
  for (int y = 3; y <= 22; ++y) {
    for (int x = 3; x <= 22; ++x) {
      const bool rim = x == 3 || x == 22 || y == 3 || y == 22;
      const bool gap = x == 12 || x == 13 || y == 12 || y == 13;
      // The gap is tested before the rim, so the rim is broken too: (12, 3) stays transparent.
      // Each pane is 9 pixels wide, 3..11 and 14..22.
      if (gap) continue;
      put(x, y, rim ? 160 : 255);
    }
  }
  // Vertical dimension line at x 26..27 from y 3 to 22, ticks at the ends.
  for (int y = 3; y <= 22; ++y) {
    put(26, y, 255);
    put(27, y, 110);
  }
  for (int x = 24; x <= 29; ++x) {
    put(x, 3, x == 24 || x == 29 ? 110 : 255);
    put(x, 22, x == 24 || x == 29 ? 110 : 255);
  }
  // Horizontal dimension line at y 26..27 from x 3 to 22, ticks at the ends.
  for (int x = 3; x <= 22; ++x) {
    put(x, 26, 255);
    put(x, 27, 110);
  }
  for (int y = 24; y <= 29; ++y) {
    put(3, y, y == 24 || y == 29 ? 110 : 255);
    put(22, y, y == 24 || y == 29 ? 110 : 255);
  }
  return px;
}

constexpr auto kIcon = make_icon();

}  // namespace

std::optional<SemanticVersion> SemanticVersion::parse(std::string_view text) {
  SemanticVersion v;
  // The build part is cut off first because it may contain a dash, as in "1.0.0+a-b", and the
  // pre-release next because it may contain dots. "1.2.5-rc.1+b7" thus yields "b7", then "rc.1",
  // then "1.2.5".
  const std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    if (!valid_identifiers(text.substr(plus + 1))) return std::nullopt;
    v.build = std::string(text.substr(plus + 1));
    text = text.substr(0, plus);
  }
  const std::size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    if (!valid_identifiers(text.substr(dash + 1))) return std::nullopt;
    v.pre_release = std::string(text.substr(dash + 1));
    text = text.substr(0, dash);
  }
  const std::size_t first = text.find('.');
  const std::size_t second = first == std::string_view::npos ? first : text.find('.', first + 1);
  if (second == std::string_view::npos || text.find('.', second + 1) != std::string_view::npos) return std::nullopt;
  if (!parse_number(text.substr(0, first), v.major) ||
      !parse_number(text.substr(first + 1, second - first - 1), v.minor) ||
      !parse_number(text.substr(second + 1), v.patch)) {
    return std::nullopt;
  }
  return v;
}

std::string SemanticVersion::display() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) text += "-" + pre_release;
  if (!build.empty()) text += "+" + build;
  return text;
}

// The pointer refers into this object's own vector, so it must not outlive the configuration or a
// change to the list. An unknown label gives null.
const WindowConfig* AppConfig::window(std::string_view label) const {
  for (const WindowConfig& w : windows) {
    if (w.label == label) return &w;
  }
  return nullptr;
}

AppConfig application_config() {
  AppConfig config;
  config.product_name = "tabulon";
  config.version = std::string(kVersion);
  config.identifier = std::string(kIdentifier);
  // The values are positional; the last four are center, resizable, decorations and create. The
  // shell thus creates only the splash screen by itself, since the main entry has create set to
  // false.
  config.windows = {
      WindowConfig{"main", "index.html", std::string(kProductTitle), 1280, 720, true, true, true, false},
      WindowConfig{"splashscreen", "splashscreen.html", std::string(kProductTitle), 675, 280, true, false, false,
                   true},
  };
  return config;
}

PackageInfo package_info() {
  // The version text is a constant of the build, so it always parses.
  return PackageInfo{"tabulon", *SemanticVersion::parse(kVersion),
                     "Celvora Technology's Tabulon for quality control gauges", "Celvora Technology Inc"};
}

// The view stays valid for the whole run because kIcon has static storage. Both sizes must stay
// equal to kIconSide.
WindowIcon default_window_icon() { return WindowIcon{32, 32, std::span<const std::uint8_t>(kIcon)}; }

std::string main_window_title(const SemanticVersion& version) {
  return std::string(kProductTitle) + " | v" + version.display();
}

}  // namespace tabulon::config
