// The log filter: which records (by level and target) are written.
//
// Syntax: directives separated by commas; empty pieces are skipped. Each directive is
//   LEVEL           every target at LEVEL and more severe
//   TARGET          TARGET and its sub-modules at every level
//   TARGET=LEVEL    TARGET and its sub-modules at LEVEL and more severe
// LEVEL is trace, debug, info, warn, error or off (any letter case). TARGET is a module path
// such as tabulon_lib::hardware: letters, digits, "_", "-", "." and "::" separators. A record is
// decided by the directive with the longest matching target; with none, by the last bare LEVEL;
// with neither, it is not written. So an empty filter writes nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "base/utf8.h"
#include "platform/log/log.h"

namespace tabulon::log {

class Filter {
 public:
  // Parses a whole filter; the first directive that fails to parse fails it all.
  static base::Expected<Filter, std::string> parse(std::string_view text);
  // The default, "info".
  static Filter default_filter();

  bool enabled(Level level, std::string_view target) const;
  bool empty() const { return directives_.empty(); }

 private:
  struct Directive {
    std::string target;  // empty: applies to every target
    std::optional<Level> most_verbose;  // nullopt: "off"
  };
  std::vector<Directive> directives_;
};

// The filter from the environment setting's value, as file logging builds it: absent or not valid
// UTF-8 → the default "info"; empty → a filter that passes nothing; otherwise the parsed value,
// or the default when any directive fails to parse.
Filter filter_from_setting(const char* value);

// True when `text` is well-formed UTF-8.
using base::is_valid_utf8;

}  // namespace tabulon::log
