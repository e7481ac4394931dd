/*
 * Checks how a filter setting becomes a yes or no for a level and a target. Each table row is
 * turned into a filter by filter_from_setting and asked one question, with the row's name used as
 * the test's name. Absent and unreadable settings both end at the info default, while an empty one
 * drops even errors. Two separate tests cover the parser's error text and the UTF-8 check.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/log/filter.h"

namespace tabulon::log {
namespace {

struct FilterCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  const char* setting;  // nullptr: the variable is absent
  Level level;
  const char* target;
  bool written;
};

class FilterSetting : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterSetting, DecidesPerLevelAndTarget) {
  const FilterCase& c = GetParam();
  EXPECT_EQ(filter_from_setting(c.setting).enabled(c.level, c.target), c.written)
      << "setting " << (c.setting ? c.setting : "(absent)") << ", target " << c.target;
}

// The byte 0xff occurs in no valid UTF-8 text, so the setting is rejected as a whole although it
// begins with a valid level.
const char kNotUtf8[] = "debug\xff";

// For targets, the longest matching directive decides, and a match ends at a module boundary:
// `tabulon_lib=trace` covers `tabulon_lib::hardware` but not `tabulon_library`, which is left to
// the bare `warn`.
INSTANTIATE_TEST_SUITE_P(
    Settings, FilterSetting,
    ::testing::Values(
        FilterCase{"absent_info_passes", nullptr, Level::Info, "tabulon_lib", true},
        FilterCase{"absent_error_passes", nullptr, Level::Error, "anything", true},
        FilterCase{"absent_debug_dropped", nullptr, Level::Debug, "tabulon_lib", false},
        FilterCase{"absent_trace_dropped", nullptr, Level::Trace, "tabulon_lib::hardware", false},
        FilterCase{"bare_debug_passes_debug", "debug", Level::Debug, "tabulon_lib", true},
        FilterCase{"bare_debug_drops_trace", "debug", Level::Trace, "tabulon_lib", false},
        FilterCase{"level_names_ignore_case", "DEBUG", Level::Debug, "x", true},
        FilterCase{"empty_drops_even_errors", "", Level::Error, "tabulon_lib", false},
        FilterCase{"only_commas_is_empty", ",,", Level::Error, "tabulon_lib", false},
        FilterCase{"one_invalid_falls_back_to_info", "debug,tabulon_lib=loud", Level::Debug, "tabulon_lib", false},
        FilterCase{"invalid_fallback_still_info", "debug,tabulon_lib=loud", Level::Info, "tabulon_lib", true},
        FilterCase{"garbage_piece_falls_back", "trace,a b", Level::Trace, "a", false},
        FilterCase{"not_utf8_falls_back", kNotUtf8, Level::Debug, "tabulon_lib", false},
        FilterCase{"target_directive_covers_submodules", "warn,tabulon_lib=trace", Level::Trace,
                   "tabulon_lib::hardware", true},
        FilterCase{"target_directive_leaves_others", "warn,tabulon_lib=trace", Level::Info, "orvek", false},
        FilterCase{"target_prefix_is_not_a_module", "warn,tabulon_lib=trace", Level::Info, "tabulon_library",
                   false},
        FilterCase{"longest_target_wins", "tabulon_lib=trace,tabulon_lib::hardware=error", Level::Warn,
                   "tabulon_lib::hardware", false},
        FilterCase{"bare_target_means_every_level", "tabulon_lib", Level::Trace, "tabulon_lib", true},
        FilterCase{"target_off", "info,tabulon_lib=off", Level::Error, "tabulon_lib", false},
        FilterCase{"blanks_around_pieces", " debug , ", Level::Debug, "x", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The parser returns an error where filter_from_setting falls back to info, and that error must
// quote the directive at fault.
TEST(Filter, ParseReportsTheFailingDirective) {
  auto parsed = Filter::parse("info,tabulon_lib=loud");
  ASSERT_FALSE(parsed.has_value());
  EXPECT_NE(parsed.error().find("tabulon_lib=loud"), std::string::npos);
}

// The accepted text holds an é as the two bytes C3 A9. Of the rejected ones, C0 AF would spell "/"
// in two bytes instead of one, and ED A0 80 would encode U+D800.
TEST(Filter, Utf8Check) {
  EXPECT_TRUE(is_valid_utf8("info,caf\xc3\xa9=debug"));
  EXPECT_FALSE(is_valid_utf8("\xc3"));          // truncated sequence
  EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));      // overlong
  EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));  // surrogate
}

}  // namespace
}  // namespace tabulon::log
