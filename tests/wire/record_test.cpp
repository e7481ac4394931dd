/*
 * Drives a record's writing, reading and description from one constexpr table of fields. Each
 * entry ties a declared name to a member and a codec, either the member type's own or one named
 * explicitly. The table's order sets the order of written keys and the positions in an array.
 * Further tests check that the compile-time key agrees with the run-time camel-case rule and that
 * skipped members stay out of the output.
 */
#include "wire/record.h"

#include <gtest/gtest.h>

namespace {

struct Sample {
  std::uint32_t count_total = 0;
  double datum_preset = 0.0;  // metres
  std::optional<double> pivot_distance;  // metres
  std::string secret;

  // Compares secret too, so the expected samples below leave it empty, as a read does.
  bool operator==(const Sample&) const = default;
};

// The length codecs convert between metres in the struct and millimetres on the wire. secret has
// no entry here, so this table neither writes nor reads it.
constexpr auto kSampleFields = wire::record::fields(
    wire::record::field("count_total", &Sample::count_total),
    wire::record::field<wire::record::LengthMm>("datum_preset", &Sample::datum_preset),
    wire::record::field<wire::record::OptionalLengthMm>("pivot_distance", &Sample::pivot_distance));

TEST(WireRecord, KeysFollowTheDescriptionsCamelCaseRule) {
  constexpr wire::record::CamelKey key("count_calibration_points");
  static_assert(key.view() == "countCalibrationPoints");
  // Besides ordinary names, this covers a digit without an underscore and underscores at either
  // end.
  for (const char* declared : {"datum_preset", "x_range", "circle_radius_px", "p1", "_leading", "trailing_"}) {
    EXPECT_EQ(wire::record::CamelKey(declared).view(), wire::types::camel_case(declared)) << declared;
  }
}

TEST(WireRecord, WritesKeysInFieldOrderWithEachFieldsCodec) {
  wire::JsonWriter w;
  // 0.0125 metres is written as 12.5, and the empty optional keeps its key with a null.
  wire::record::write(w, Sample{7, 0.0125, std::nullopt, "x"}, kSampleFields);
  EXPECT_EQ(w.text(), R"({"countTotal":7,"datumPreset":12.5,"pivotDistance":null})");
}

TEST(WireRecord, ReadsObjectsAndArraysLikeTheDecoder) {
  struct Case {
    const char* json;
    std::optional<Sample> read;
    const char* error;
  };
  // In the first case 2 mm becomes 2 * 0.001 = 0.002 metres, the keys come in another order than
  // the table, and "other" is ignored. Array elements are matched by position, so [1,2000,3000]
  // gives 1, 2.0 and 3.0.
  const Case cases[] = {
      {R"({"datumPreset":2,"countTotal":1,"other":true})", Sample{1, 0.002, std::nullopt, ""}, ""},
      {R"([1,2000,null])", Sample{1, 2.0, std::nullopt, ""}, ""},
      {R"([1,2000,3000])", Sample{1, 2.0, 3.0, ""}, ""},
      // An optional member may be absent from an object, not from an array.
      {R"([1,2])", std::nullopt, "invalid length 2, expected struct Sample with 3 elements"},
      // A wrong value is reported before a missing field, in the object's key order.
      {R"({"pivotDistance":"a","countTotal":"b"})", std::nullopt, "invalid type: string \"b\", expected u32"},
      {R"({"pivotDistance":"a"})", std::nullopt, "invalid type: string \"a\", expected f64"},
      {R"({"pivotDistance":1})", std::nullopt, "missing field `countTotal`"},
      {R"([1,2,3,4])", std::nullopt, "invalid length 4, expected fewer elements in array"},
      {R"("x")", std::nullopt, "invalid type: string \"x\", expected struct Sample"},
  };
  for (const Case& c : cases) {
    // The parsed JSON is a temporary that lives until this statement ends, long enough for the
    // read.
    wire::ReadResult<Sample> read = wire::record::read<Sample>(wire::Json::parse(c.json), "Sample", kSampleFields);
    if (c.read) {
      ASSERT_TRUE(read) << c.json << ": " << read.error();
      EXPECT_EQ(*read, *c.read) << c.json;
    } else {
      ASSERT_FALSE(read) << c.json;
      EXPECT_EQ(read.error(), c.error) << c.json;
    }
  }
}

TEST(WireRecord, DescribesDeclaredNamesAndSkipsSecrets) {
  constexpr auto with_secret = wire::record::fields(
      wire::record::field("count_total", &Sample::count_total),
      wire::record::field<wire::record::Skipped<std::string>>("secret", &Sample::secret));
  wire::types::TypeCollection collection;
  // A description keeps the declared name count_total; turning it into countTotal is left to
  // whoever uses it. The skipped member is still described, marked by an attribute, while write()
  // below leaves it out.
  const std::vector<wire::types::Field> described = wire::record::describe_fields(collection, with_secret);
  ASSERT_EQ(described.size(), 2u);
  EXPECT_EQ(described[0].name, "count_total");
  EXPECT_TRUE(described[0].attributes.empty());
  EXPECT_EQ(described[1].name, "secret");
  EXPECT_TRUE(wire::types::has_attribute(described[1].attributes, wire::types::AttributeRole::SkipOnWrite));

  wire::JsonWriter w;
  wire::record::write(w, Sample{3, 0.0, std::nullopt, "hidden"}, with_secret);
  EXPECT_EQ(w.text(), R"({"countTotal":3})");
}

}  // namespace
