/*
 * Turns a comma-separated text into a list of directives and decides from it whether a record is
 * written. Parsing trims each piece and appends one directive, with an empty target for a bare
 * level. The lookup then scans the whole list, because a longer match or a later bare level may
 * still follow. The setting reader wraps the parser and replaces an unusable value by the default.
 */
#include "platform/log/filter.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace tabulon::log {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// A level name of a directive: a level, or "off" (no level at all).
struct LevelName {
  bool known = false;
  std::optional<Level> level;  // empty for "off"
};

LevelName parse_level(std::string_view text) {
  const std::string name = lower(text);
  if (name == "trace") return {true, Level::Trace};
  if (name == "debug") return {true, Level::Debug};
  if (name == "info") return {true, Level::Info};
  if (name == "warn") return {true, Level::Warn};
  if (name == "error") return {true, Level::Error};
  if (name == "off") return {true, std::nullopt};
  return {};
}

// Colons count only in pairs: the loop takes two at a time, so "a:b" and "a:::b" fail. It would
// let "::a" and "a::" through, which is why the ends are checked last.
bool is_target(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (std::isalnum(c) || c == '_' || c == '-' || c == '.') continue;
    if (c == ':' && i + 1 < text.size() && text[i + 1] == ':') {
      ++i;
      continue;
    }
    return false;
  }
  return text.front() != ':' && text.back() != ':';
}

// "tabulon_lib" matches "tabulon_lib" and "tabulon_lib::hardware", not "tabulon_library".
bool target_matches(std::string_view directive, std::string_view target) {
  if (target.size() < directive.size() || target.substr(0, directive.size()) != directive) return false;
  return target.size() == directive.size() || target.substr(directive.size(), 2) == "::";
}

}  // namespace

base::Expected<Filter, std::string> Filter::parse(std::string_view text) {
  Filter filter;
  std::size_t start = 0;
  while (start <= text.size()) {
    // The min turns "no comma found" into the text's end; npos + 1 would wrap to 0 and the loop
    // would start over.
    const std::size_t comma = std::min(text.find(',', start), text.size());
    std::string_view piece = text.substr(start, comma - start);
    // After the last piece this is size + 1, which ends the loop. For "info,warn" start goes 0, 5,
    // 10.
    start = comma + 1;
    while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.front()))) piece.remove_prefix(1);
    while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.back()))) piece.remove_suffix(1);
    if (piece.empty()) continue;

    const std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) {
      // Level names are tried before targets, so a bare "debug" is never taken as a module called
      // debug; "debug=info" does name such a module.
      if (const LevelName name = parse_level(piece); name.known) {
        filter.directives_.push_back({"", name.level});
      } else if (is_target(piece)) {
        filter.directives_.push_back({std::string(piece), Level::Trace});
      } else {
        return base::unexpected("invalid filter directive `" + std::string(piece) + "`");
      }
      continue;
    }
    // Only the outer blanks were trimmed, so "a = info" is rejected: the target "a " holds a
    // blank.
    const std::string_view target = piece.substr(0, eq);
    const LevelName level = parse_level(piece.substr(eq + 1));
    if (!is_target(target) || !level.known) {
      return base::unexpected("invalid filter directive `" + std::string(piece) + "`");
    }
    filter.directives_.push_back({std::string(target), level.level});
  }
  return filter;
}

Filter Filter::default_filter() {
  Filter filter;
  filter.directives_.push_back({"", Level::Info});
  return filter;
}

bool Filter::enabled(Level level, std::string_view target) const {
  const Directive* best = nullptr;
  const Directive* fallback = nullptr;
  for (const Directive& d : directives_) {
    if (d.target.empty()) {
      fallback = &d;
    } else if (target_matches(d.target, target) && (best == nullptr || d.target.size() >= best->target.size())) {
      // With equal lengths the later directive wins: "a=info,a=off" turns a off.
      best = &d;
    }
  }
  const Directive* decides = best ? best : fallback;
  if (decides == nullptr || !decides->most_verbose) return false;
  // Levels ascend in severity, so Warn passes a directive of Info and Debug does not.
  return level >= *decides->most_verbose;
}

Filter filter_from_setting(const char* value) {
  if (value == nullptr) return Filter::default_filter();
  const std::string_view text(value);
  if (!is_valid_utf8(text)) return Filter::default_filter();
  auto parsed = Filter::parse(text);
  if (!parsed) return Filter::default_filter();
  return std::move(*parsed);
}

}  // namespace tabulon::log
