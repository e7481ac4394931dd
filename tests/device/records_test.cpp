// The device library's records: byte-exact JSON, debug texts, the argument reader's exact errors and
// the type descriptions the pages' bindings are generated from.
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "orvek/corrections/linear.h"
#include "orvek/devices/serial_baud_rate.h"
#include "orvek/messages/device_port.h"

namespace {

using orvek::corrections::linear::LinearAxisConfiguration;
using orvek::devices::SerialBaudRate;
using orvek::messages::DeviceKind;
using orvek::messages::DevicePort;

// Each row is checked in four directions: rate to speed, rate to JSON, rate to debug text, and
// speed back to rate. The JSON text starts with a small letter and the debug text with a capital,
// so "b1200" and "B1200" are not interchangeable.
TEST(SerialBaudRate, EveryVariantHasItsSpeedAndTexts) {
  struct Case {
    SerialBaudRate rate;
    std::uint32_t bits;
    const char* json;
    const char* debug;
  };
  const Case cases[] = {
      {SerialBaudRate::B1200, 1200, "\"b1200\"", "B1200"},
      {SerialBaudRate::B2400, 2400, "\"b2400\"", "B2400"},
      {SerialBaudRate::B9600, 9600, "\"b9600\"", "B9600"},
      {SerialBaudRate::B19200, 19200, "\"b19200\"", "B19200"},
      {SerialBaudRate::B38400, 38400, "\"b38400\"", "B38400"},
      {SerialBaudRate::B57600, 57600, "\"b57600\"", "B57600"},
      {SerialBaudRate::B115200, 115200, "\"b115200\"", "B115200"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(orvek::devices::bits_per_second(c.rate), c.bits);
    EXPECT_EQ(wire::to_json(c.rate), c.json);
    EXPECT_EQ(orvek::devices::debug_text(c.rate), c.debug);
    EXPECT_EQ(orvek::devices::serial_baud_rate_from_bits(c.bits), c.rate);
  }
  // A speed between two listed rates, here 4800 between 2400 and 9600, gives an empty optional and
  // is not rounded to a neighbour.
  EXPECT_EQ(orvek::devices::serial_baud_rate_from_bits(4800), std::nullopt);
}

TEST(DevicePort, JsonIsByteExactWithTypeFirstAndEscapedTexts) {
  // The path holds one real quote and one real backslash, and the version ends in a real line
  // feed. In the raw string expected below, backslashes are literal, so each of these three
  // characters must come out as a two-character escape.
  const DevicePort receiver{DeviceKind::LunetV3, "/dev/tty\"A\\1", SerialBaudRate::B115200, "3.0\n"};
  // The comparison covers the whole string, so key order and the absence of spaces count as well
  // as the values. The kind is written as the value of "type", in camel case: LunetV3 becomes
  // "lunetV3".
  EXPECT_EQ(wire::to_json(receiver),
            R"({"type":"lunetV3","comPort":"/dev/tty\"A\\1","baudRate":"b115200","fwVersion":"3.0\n"})");

  const DevicePort mux{DeviceKind::VornixV3, "/dev/ttyUSB0", SerialBaudRate::B9600, "1.02"};
  const DevicePort v4{DeviceKind::LunetV4, "/dev/ttyACM1", SerialBaudRate::B1200, "4.1"};
  EXPECT_EQ(wire::to_json(std::vector<DevicePort>{}), "[]");
  // The two adjacent raw strings join into one literal: a list is its records in the given order,
  // with a bare comma between them.
  EXPECT_EQ(wire::to_json(std::vector<DevicePort>{mux, v4}),
            R"([{"type":"vornixV3","comPort":"/dev/ttyUSB0","baudRate":"b9600","fwVersion":"1.02"},)"
            R"({"type":"lunetV4","comPort":"/dev/ttyACM1","baudRate":"b1200","fwVersion":"4.1"}])");
}

TEST(DevicePort, DebugTextQuotesTextsAndNamesVariantsBare) {
  const DevicePort port{DeviceKind::LunetV3, "/dev/tty\"A\\1", SerialBaudRate::B115200, "3.0\t\x01"};
  EXPECT_EQ(orvek::messages::debug_text(port),
            R"(LunetV3 { com_port: "/dev/tty\"A\\1", baud_rate: B115200, fw_version: "3.0\t\u{1}" })");
  const DevicePort mux{DeviceKind::VornixV3, "COM3", SerialBaudRate::B9600, "1.02"};
  // The kind leads the text as a bare name instead of being a "type" field, and the keys keep
  // their snake case here, unlike comPort and fwVersion in the JSON.
  EXPECT_EQ(orvek::messages::debug_text(mux),
            R"(VornixV3 { com_port: "COM3", baud_rate: B9600, fw_version: "1.02" })");
}

TEST(LinearAxisConfiguration, WritesMillimetresAndNullForWhatIsNotFinite) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    LinearAxisConfiguration config;
    const char* json;
  };
  // Records hold metres and the JSON holds millimetres: 0.0125 is written as 12.5 and -0.001 as
  // -1.0, while a scale of 0.5 stays 0.5. Whole numbers keep their ".0". An absent pivot distance
  // and a NaN one both become null, so the written text cannot tell them apart.
  const Case cases[] = {
      {{0.0125, 0.0, 1.0, std::nullopt},
       R"({"offset":12.5,"datumPreset":0.0,"scale":1.0,"angleGagePivotDistance":null})"},
      {{-0.001, 0.25, 0.5, 0.1},
       R"({"offset":-1.0,"datumPreset":250.0,"scale":0.5,"angleGagePivotDistance":100.0})"},
      {{nan, inf, -inf, nan},
       R"({"offset":null,"datumPreset":null,"scale":null,"angleGagePivotDistance":null})"},
      // Finite lengths whose product with 1000 overflows; the scale is not multiplied.
      {{1e306, -1e306, 1e306, 1e306},
       R"({"offset":null,"datumPreset":null,"scale":1e+306,"angleGagePivotDistance":null})"},
  };
  for (const Case& c : cases) EXPECT_EQ(wire::to_json(c.config), c.json);
}

// The reader's outcome: the record, or the exact cause text.
using ReadOutcome = std::variant<LinearAxisConfiguration, std::string>;

// The unqualified read_json is found by argument-dependent lookup through the Tag argument, whose
// associated namespaces include that of the record. Only the reader's own error becomes a text
// here, so each row of the table needs well-formed JSON.
ReadOutcome read_config(const char* json) {
  auto result = read_json(wire::Json::parse(json), wire::Tag<LinearAxisConfiguration>{});
  if (result) return *result;
  return result.error();
}

TEST(LinearAxisConfiguration, ReaderTable) {
  struct Case {
    const char* json;
    ReadOutcome expected;
  };
  // Two input forms are covered. In an object the pivot distance may be left out or null, and both
  // give an empty optional; the other three fields must be numbers. In an array the order is
  // offset, datum preset, scale, pivot distance, and all four places must be present, so [5,0,1]
  // fails where [5,0,1,null] reads as an offset of 0.005 m.
  const Case cases[] = {
      // Integers are accepted; lengths are millimetres, the scale is unscaled.
      {R"({"offset":5,"datumPreset":0,"scale":1})", LinearAxisConfiguration{0.005, 0.0, 1.0, std::nullopt}},
      {R"({"offset":-2,"datumPreset":1.5,"scale":2,"angleGagePivotDistance":100})",
       LinearAxisConfiguration{-0.002, 0.0015, 2.0, 0.1}},
      {R"({"offset":0,"datumPreset":0,"scale":1,"angleGagePivotDistance":null})",
       LinearAxisConfiguration{0.0, 0.0, 1.0, std::nullopt}},
      // A misspelt key is skipped; the field it was meant for is then missing.
      {R"({"offset":0,"datumPreset":0,"Scale":1})", std::string("missing field `scale`")},
      {R"({"datumPreset":0})", std::string("missing field `offset`")},
      {R"({"offset":0,"scale":1})", std::string("missing field `datumPreset`")},
      {R"({"offset":null,"datumPreset":0,"scale":1})", std::string("invalid type: unit value, expected f64")},
      {R"({"offset":0,"datumPreset":0,"scale":"1"})", std::string("invalid type: string \"1\", expected f64")},
      {R"({"offset":0,"datumPreset":0,"scale":1,"angleGagePivotDistance":true})",
       std::string("invalid type: boolean `true`, expected f64")},
      // Members are visited in ascending key order: "datumPreset" is reported before "scale".
      {R"({"scale":[],"datumPreset":{}})", std::string("invalid type: map, expected f64")},
      // A wrong type is reported before a missing field.
      {R"({"offset":"x"})", std::string("invalid type: string \"x\", expected f64")},
      {"[5,0,1,null]", LinearAxisConfiguration{0.005, 0.0, 1.0, std::nullopt}},
      {"[5,0,1,20]", LinearAxisConfiguration{0.005, 0.0, 1.0, 0.02}},
      {"[5,0,1]", std::string("invalid length 3, expected struct LinearAxisConfiguration with 4 elements")},
      {"[]", std::string("invalid length 0, expected struct LinearAxisConfiguration with 4 elements")},
      {"[5,0,1,null,7]", std::string("invalid length 5, expected fewer elements in array")},
      {"[5,null,1,null]", std::string("invalid type: unit value, expected f64")},
      {"12", std::string("invalid type: integer `12`, expected struct LinearAxisConfiguration")},
      {"\"cfg\"", std::string("invalid type: string \"cfg\", expected struct LinearAxisConfiguration")},
      {"null", std::string("invalid type: unit value, expected struct LinearAxisConfiguration")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // Variants are equal only when they hold the same alternative, so an error text never matches
    // a record. EXPECT_EQ adds no tolerance to the lengths; the round trip test below is the one
    // that allows for rounding.
    EXPECT_EQ(read_config(c.json), c.expected);
  }
}

TEST(LinearAxisConfiguration, WrittenRecordReadsBackWithinOneRounding) {
  // Lengths are scaled by 1000 on the way out and back again on the way in, and each conversion
  // may round, so they are compared with a tolerance. Neighbouring doubles near 0.3 lie about
  // 5.6e-17 apart, so 1e-16 admits one step but not two. The small offset gets the tighter bound
  // of 1e-17.
  const LinearAxisConfiguration written{0.0123456789, -0.5, 1.000123, 0.3};
  auto back = read_json(wire::Json::parse(wire::to_json(written)), wire::Tag<LinearAxisConfiguration>{});
  ASSERT_TRUE(back);
  EXPECT_NEAR(back->offset, written.offset, 1e-17);
  EXPECT_NEAR(back->datum_preset, written.datum_preset, 1e-16);
  // The scale is not converted, so it must return exactly; this also requires the JSON to carry
  // enough digits to restore the same double.
  EXPECT_EQ(back->scale, written.scale);
  ASSERT_TRUE(back->angle_gage_pivot_distance);
  EXPECT_NEAR(*back->angle_gage_pivot_distance, 0.3, 1e-16);

  // What a NaN is written as does not read back.
  const LinearAxisConfiguration broken{std::nan(""), 0.0, 1.0, std::nullopt};
  // A NaN offset is written as null, which the reader refuses for a required number. The pivot
  // distance behaves differently: its null reads back as an absent value.
  EXPECT_FALSE(read_json(wire::Json::parse(wire::to_json(broken)), wire::Tag<LinearAxisConfiguration>{}));
}

TEST(DeviceRecordTypes, DescriptionsCarryPathsMembersAndRules) {
  using namespace wire::types;
  // All describe calls share this collection. Each named type is stored in it once, and the
  // returned expression refers to the entry by an id in `named`, which is used for lookups further
  // down.
  TypeCollection collection;
  const TypeExpr port = describe(collection, wire::Tag<DevicePort>{});
  const TypeExpr config = describe(collection, wire::Tag<LinearAxisConfiguration>{});
  // Describing DevicePort also described SerialBaudRate, once.
  describe(collection, wire::Tag<SerialBaudRate>{});
  // The three entries are the port, its baud rate and the axis configuration. The check also stops
  // the test before any entry is looked up in an incomplete collection.
  ASSERT_EQ(collection.size(), 3u);

  // Lookup goes by the described module path, which starts with orvek_hardware and so differs from
  // the C++ namespace orvek::devices.
  const auto baud_id = collection.find("orvek_hardware::devices", "SerialBaudRate");
  ASSERT_TRUE(baud_id);
  const NamedType& baud = collection.at(*baud_id);
  EXPECT_EQ(baud.shape, NamedType::Shape::Enumeration);
  ASSERT_EQ(baud.variants.size(), 7u);
  // Variant names are described as declared, with a capital. The small letter seen in the JSON is
  // expressed separately by the camelCase attribute.
  EXPECT_EQ(baud.variants.front().name, "B1200");
  EXPECT_EQ(baud.variants.back().name, "B115200");
  EXPECT_EQ(attribute(baud.attributes, AttributeRole::RenameAllOnRead), "camelCase");

  const NamedType& device = collection.at(port.named);
  EXPECT_EQ(device.module_path, "orvek_hardware::messages");
  EXPECT_EQ(device.name, "DevicePort");
  // The tag key has to agree with the "type" key that the JSON writer puts first in each port.
  EXPECT_EQ(attribute(device.attributes, AttributeRole::TagKey), "type");
  EXPECT_EQ(attribute(device.attributes, AttributeRole::RenameAllOnWrite), "camelCase");
  ASSERT_EQ(device.variants.size(), 3u);
  const char* variant_names[] = {"VornixV3", "LunetV3", "LunetV4"};
  // Every kind carries the same three fields and its own renaming rule. Field names are described
  // in snake case, com_port for example, and the rule accounts for comPort in the JSON.
  for (std::size_t i = 0; i < 3; ++i) {
    const Variant& v = device.variants[i];
    EXPECT_EQ(v.name, variant_names[i]);
    EXPECT_EQ(v.kind, Variant::Kind::Named);
    EXPECT_EQ(attribute(v.attributes, AttributeRole::RenameAllOnWrite), "camelCase");
    ASSERT_EQ(v.fields.size(), 3u);
    EXPECT_EQ(v.fields[0].name, "com_port");
    EXPECT_EQ(v.fields[1].name, "baud_rate");
    EXPECT_EQ(v.fields[1].type.kind, TypeExpr::Kind::Named);
    // The field refers to the baud rate's existing entry by id and does not hold a second
    // description of it.
    EXPECT_EQ(v.fields[1].type.named, *baud_id);
    EXPECT_EQ(v.fields[2].name, "fw_version");
  }

  const NamedType& linear = collection.at(config.named);
  EXPECT_EQ(linear.module_path, "orvek_hardware::corrections::linear");
  EXPECT_EQ(linear.shape, NamedType::Shape::Record);
  ASSERT_EQ(linear.fields.size(), 4u);
  EXPECT_EQ(linear.fields[1].name, "datum_preset");
  EXPECT_EQ(linear.fields[2].type.primitive, Primitive::F64);
  EXPECT_EQ(linear.fields[3].name, "angle_gage_pivot_distance");
  // Only the last field is optional, in line with the reader, which takes a missing or null value
  // for it alone.
  EXPECT_EQ(linear.fields[3].type.kind, TypeExpr::Kind::Optional);
  EXPECT_EQ(attribute(linear.attributes, AttributeRole::RenameAllOnRead), "camelCase");
}

}  // namespace
