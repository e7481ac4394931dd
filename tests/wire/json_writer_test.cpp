/*
 * Checks the text the JSON writer produces, character by character: number notation, lengths,
 * separators, escapes and the repair of invalid UTF-8. Lengths are held in metres and written in
 * millimetres through the same notation as plain doubles. The reader is used only to confirm that
 * repaired strings parse.
 */
#include "wire/json_writer.h"

#include "wire/json_reader.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

struct FloatCase {
  double value;
  const char* wire;
};

TEST(WireFloatNotation, FollowsShortestRoundTripWithPlainWindow) {
  const double inf = std::numeric_limits<double>::infinity();
  // Plain notation covers decimal exponents -5 to 15, and whole numbers keep a ".0". Negative zero
  // keeps its sign. NaN and the infinities have no JSON form, so they become null.
  const FloatCase cases[] = {
      {25.0, "25.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {25.4, "25.4"},
      {1000.0, "1000.0"},
      {0.00001, "0.00001"},        // exponent -5: still plain
      {0.000015, "0.000015"},
      {1e-6, "1e-6"},               // exponent -6: exponent form
      {1.5e-7, "1.5e-7"},
      {9.999999999999998e15, "9999999999999998.0"},  // exponent 15: plain
      {1e16, "1e+16"},
      {1.25e17, "1.25e+17"},
      {1e300, "1e+300"},
      {-123.456, "-123.456"},
      {0.1 + 0.2, "0.30000000000000004"},
      {9.000000000000002, "9.000000000000002"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {inf, "null"},
      {-inf, "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wire::format_f64(c.value), c.wire) << "value " << c.value;
  }
}

TEST(WireLengths, ScaleMetresToMillimetresAndNullWhenNotFinite) {
  // The notation is chosen after scaling: 1e13 metres is 1e16 millimetres and takes the exponent
  // form. The last case is what reading 9 mm yields, so a length need not come back with the same
  // digits.
  const FloatCase cases[] = {
      {0.0254, "25.4"},
      {1.0, "1000.0"},
      {-0.0, "-0.0"},
      {1e-6, "0.001"},
      {1e13, "1e+16"},
      {1e306, "null"},  // the product overflows
      {0.009000000000000001, "9.000000000000002"},
  };
  for (const auto& c : cases) {
    wire::JsonWriter w;
    w.length_mm(c.value);
    EXPECT_EQ(w.text(), c.wire) << "metres " << c.value;
  }
}

TEST(JsonWriter, PlacesSeparatorsAndEscapes) {
  wire::JsonWriter w;
  w.begin_object()
      .key("a").integer(-3)
      .key("b").begin_array().boolean(true).null().string("q\"\\\n\x01").end_array()
      .key("c").optional_pair_mm(std::make_pair(0.001, 0.002))
      .key("d").optional_length_mm(std::nullopt)
      .key("e").begin_object().end_object()
      .end_object();
  EXPECT_EQ(w.text(), R"({"a":-3,"b":[true,null,"q\"\\\n\u0001"],"c":[1.0,2.0],"d":null,"e":{}})");
}

TEST(JsonWriter, ReplacesEachInvalidUtf8SequenceWithTheReplacementCharacter) {
  struct Case {
    const char* what;
    std::string text;
    std::string json;  // between the quotes
  };
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  // A truncated but so far valid prefix, such as E2 82, becomes one replacement character. E0 80
  // 80 becomes three, because 80 may not follow E0 and each byte then fails alone. Literals are
  // split before "b" and "C", which would otherwise be read as more hex digits.
  const Case cases[] = {
      {"valid text of every length stays", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"a stray continuation byte", "a\x80" "b", "a" + r + "b"},
      {"a byte that never starts a sequence", "\xFF\xC0", r + r},
      {"a sequence cut short by the end", "ab\xE2\x82", "ab" + r},
      {"a sequence cut short by ASCII", "\xE2\x82z", r + "z"},
      {"an overlong form", "\xE0\x80\x80", r + r + r},
      {"a surrogate", "\xED\xA0\x80", r + r + r},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"Latin-1 from a device", "25\xB0" "C", "25" + r + "C"},
  };
  for (const Case& c : cases) {
    std::string out;
    wire::append_json_string(out, c.text);
    EXPECT_EQ(out, "\"" + c.json + "\"") << c.what;
    // With exceptions turned off, parse() returns a discarded value on failure, so a bad case is
    // reported and the loop goes on.
    EXPECT_FALSE(wire::Json::parse(out, nullptr, false).is_discarded()) << c.what;
  }
}

TEST(JsonWriter, WritesThirtyTwoBitFloatsFromTheirOwnDigits) {
  wire::JsonWriter w;
  // Widened to double, 0.7f would print as 0.699999988079071, so the digits must come from the
  // float itself.
  w.begin_array().f32(0.7f).f32(1.0f).end_array();
  EXPECT_EQ(w.text(), "[0.7,1.0]");
}

}  // namespace
