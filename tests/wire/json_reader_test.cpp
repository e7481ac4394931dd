/*
 * Fixes the exact wording and limits of the JSON reading helpers, from single values up to
 * structs. Error texts are compared in full, so any change of wording fails here. The struct tests
 * open a reader on an object or an array, fetch members by position and name, and use finish() to
 * detect surplus elements.
 */
#include "wire/json_reader.h"

#include <gtest/gtest.h>

namespace {

using wire::Json;

TEST(JsonReaderDescriptions, MatchTheDecoderWording) {
  // An integer and a float of equal value are described differently: 25.0 stays floating point.
  // The largest unsigned 64-bit integer must keep all its digits, and 1e20 is spelled out in full,
  // unlike the writer's exponent form.
  const std::pair<const char*, const char*> cases[] = {
      {"null", "unit value"},
      {"[1]", "sequence"},
      {"{}", "map"},
      {"true", "boolean `true`"},
      {"-5", "integer `-5`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"25.0", "floating point `25.0`"},
      {"1.5", "floating point `1.5`"},
      {"1e20", "floating point `100000000000000000000.0`"},
      {"\"25\"", "string \"25\""},
  };
  for (const auto& [json, description] : cases) {
    EXPECT_EQ(wire::describe_value(Json::parse(json)), description) << json;
  }
}

TEST(JsonReaderPrimitives, AcceptOrRefuseWithTheDecoderText) {
  struct Case {
    const char* json;
    const char* u32_error;  // empty: accepted
    const char* f64_error;
  };
  // 4294967295 is the largest u32. One more is an "invalid value", the right kind but out of
  // range, whereas 2.5 is an "invalid type". Reading as f64 accepts integers of either sign.
  const Case cases[] = {
      {"7", "", ""},
      {"4294967295", "", ""},
      {"4294967296", "invalid value: integer `4294967296`, expected u32", ""},
      {"-1", "invalid value: integer `-1`, expected u32", ""},
      {"2.5", "invalid type: floating point `2.5`, expected u32", ""},
      {"\"25\"", "invalid type: string \"25\", expected u32", "invalid type: string \"25\", expected f64"},
      {"null", "invalid type: unit value, expected u32", "invalid type: unit value, expected f64"},
      {"true", "invalid type: boolean `true`, expected u32", "invalid type: boolean `true`, expected f64"},
  };
  for (const auto& c : cases) {
    const Json value = Json::parse(c.json);
    auto u = wire::read_u32(value);
    // error() may be read only on a failure; on a value it stops the program.
    EXPECT_EQ(u ? std::string() : u.error(), c.u32_error) << c.json;
    auto f = wire::read_f64(value);
    EXPECT_EQ(f ? std::string() : f.error(), c.f64_error) << c.json;
  }
}

TEST(JsonReaderLengths, MultiplyByTheMillimetreConstant) {
  EXPECT_EQ(*wire::read_length_mm(Json::parse("25")), 0.025);
  EXPECT_EQ(*wire::read_length_mm(Json::parse("25.0")), 0.025);
  // The comparison is exact on purpose: 9 * 0.001 gives this double, while 9 / 1000 would give
  // 0.009.
  EXPECT_EQ(*wire::read_length_mm(Json::parse("9")), 0.009000000000000001);
  EXPECT_FALSE(wire::read_length_mm(Json::parse("\"25\"")));
}

TEST(JsonReaderVariants, ListTheAcceptedNames) {
  EXPECT_EQ(wire::unknown_variant("x", {"solid", "dotted"}),
            "unknown variant `x`, expected `solid` or `dotted`");
  EXPECT_EQ(wire::unknown_variant("x", {"a", "b", "c"}),
            "unknown variant `x`, expected one of `a`, `b`, `c`");
}

TEST(JsonReaderStructs, ReadObjectsAndArraysLikeTheDecoder) {
  const Json number = Json::parse("5");
  auto wrong = wire::StructFields::open(number, "Pair", 2);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "invalid type: integer `5`, expected struct Pair");

  // The reader refers to the value it reads, so each value outlives its reader.
  const Json object_value = Json::parse(R"({"b":2,"extra":0})");
  auto object = wire::StructFields::open(object_value, "Pair", 2);
  ASSERT_TRUE(object);
  // An object is searched by name and an array by position, so get() takes both. The unknown key
  // "extra" does not keep the object from opening.
  EXPECT_EQ(object->get(0, "a").error(), "missing field `a`");
  EXPECT_EQ((*object->get(1, "b"))->get<int>(), 2);

  const Json short_value = Json::parse("[1]");
  auto short_array = wire::StructFields::open(short_value, "Pair", 2);
  // Position 1 lies past the end of a one-element array. The message gives the length found and
  // the count passed to open().
  EXPECT_EQ(short_array->get(1, "b").error(), "invalid length 1, expected struct Pair with 2 elements");

  const Json long_value = Json::parse("[1,2,3]");
  auto long_array = wire::StructFields::open(long_value, "Pair", 2);
  // Opening accepts the third element; only finish() reports it.
  EXPECT_EQ(long_array->finish().error(), "invalid length 3, expected fewer elements in array");
}

}  // namespace
