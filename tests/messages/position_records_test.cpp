// Position, device and correction payloads: byte-exact JSON, the grid summary, and descriptions
// whose wire names agree with what the writers put on the wire.
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "events/fake_event_host.h"
#include "support/description_keys.h"
#include "messages/position_records.h"

namespace {

using tabulon::testing::described_keys;
using tabulon::testing::written_keys;

using namespace tabulon::messages;
using orvek::devices::SerialBaudRate;
using orvek::messages::DeviceKind;
using wire::types::NamedType;
using wire::types::TypeCollection;
using wire::types::TypeExpr;

// Stands for a coordinate that JSON has no number for; the cases below expect it to be written as
// null.
constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Positions are held in metres and written in millimetres, so 0.0125 becomes 12.5. The linear slot
// is a pair that is written even when empty, as [null,null], because either coordinate may be
// missing by itself. The other two slots are optional as a whole, so an absent one is a single
// null.
TEST(PositionUpdated, WritesEachSlotInMillimetresWithNullForWhatIsMissing) {
  struct Case {
    const char* what;
    PositionUpdated payload;
    const char* json;
  };
  // The last two cases hold the edge values. 1e13 scales to 1e16 and is written in exponent form,
  // and -0.0 keeps its sign. 1e306 is finite in metres but overflows to infinity when multiplied
  // by 1000, so the test for a finite number has to look at the scaled value; a check made before
  // scaling would let it through.
  const Case cases[] = {
      {"no reading yet", {},
       R"({"linearCorrectedPositions":[null,null],"nonlinearCorrectedPositions":null,"skewCorrectedPositions":null})"},
      {"x-only operation holds Y at 0", {{std::nullopt, 0.0}, std::nullopt, std::nullopt},
       R"({"linearCorrectedPositions":[null,0.0],"nonlinearCorrectedPositions":null,"skewCorrectedPositions":null})"},
      {"only X read", {{0.0125, std::nullopt}, std::nullopt, std::nullopt},
       R"({"linearCorrectedPositions":[12.5,null],"nonlinearCorrectedPositions":null,"skewCorrectedPositions":null})"},
      {"all three slots", {{0.0254, 1.0}, PositionPair{0.0, -0.0}, PositionPair{1e-6, 1e13}},
       R"({"linearCorrectedPositions":[25.4,1000.0],"nonlinearCorrectedPositions":[0.0,-0.0],"skewCorrectedPositions":[0.001,1e+16]})"},
      {"a non-finite coordinate is null inside a present pair", {{kNotANumber, kInfinity}, PositionPair{kNotANumber, 0.002}, PositionPair{-kInfinity, 1e306}},
       R"({"linearCorrectedPositions":[null,null],"nonlinearCorrectedPositions":[null,2.0],"skewCorrectedPositions":[null,null]})"},
  };
  // Compares text, not parsed values, so key order and the spelling of numbers (1000.0, not 1000)
  // are part of the contract.
  for (const Case& c : cases) EXPECT_EQ(wire::to_json(c.payload), c.json) << c.what;
}

// The two members are independent: a port can be remembered while no device is open, as in the
// last case, and the open device is then null.
TEST(ConnectedDeviceChanged, WritesTheOpenDeviceAndTheRememberedPort) {
  // The quotes inside the firmware version must come out escaped, as must the backslash in the
  // last port name below.
  const DevicePort receiver{DeviceKind::LunetV4, "COM5", SerialBaudRate::B9600, "4.2\"beta\""};
  struct Case {
    ConnectedDeviceChanged payload;
    const char* json;
  };
  const Case cases[] = {
      {{}, R"({"connectedDevice":null,"defaultDevice":null})"},
      {{receiver, "COM5"},
       R"({"connectedDevice":{"type":"lunetV4","comPort":"COM5","baudRate":"b9600","fwVersion":"4.2\"beta\""},"defaultDevice":"COM5"})"},
      {{std::nullopt, "/dev/tty\\USB0"}, R"({"connectedDevice":null,"defaultDevice":"/dev/tty\\USB0"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(wire::to_json(c.payload), c.json);
}

// The payload wrapper adds no object or key of its own, so both axes give the same text and only
// the event name can tell them apart. The offset is a length and is scaled (0.0125 to 12.5), while
// the scale is a plain factor and stays 1.0.
TEST(LinearCorrectionUpdated, BothAxesWriteTheBareConfiguration) {
  const LinearAxisConfiguration config{0.0125, 0.0, 1.0, std::nullopt};
  const char* expected = R"({"offset":12.5,"datumPreset":0.0,"scale":1.0,"angleGagePivotDistance":null})";
  EXPECT_EQ(wire::to_json(XLinearCorrectionUpdated{config}), expected);
  EXPECT_EQ(wire::to_json(YLinearCorrectionUpdated{config}), expected);
}

// A grid given by the set of calibrated (x index, y index) cells.
NonLinearConfiguration summarise(std::size_t rows, std::size_t columns,
                                 std::set<std::pair<std::size_t, std::size_t>> calibrated) {
  // Lengths go in as metres. The predicate takes the X index first, which runs over the rows, then
  // the Y index, which runs over the columns. It refers to this function's own copy of the set, so
  // it must not be called after the function returns.
  return build_nonlinear_configuration(0.127, 3.048, 2.032, rows, columns,
                                       [&](std::size_t i, std::size_t j) { return calibrated.count({i, j}) > 0; });
}

// The result has one entry per column, that is per Y index, holding how many X indices are
// calibrated there. In the first case column 0 has X indices 0 and 1, column 1 has X index 0, and
// the two untouched columns still get a zero, giving 2, 1, 0, 0.
TEST(NonLinearConfiguration, CountsEveryCalibratedCellOfEachColumn) {
  struct Case {
    const char* what;
    std::size_t rows, columns;
    std::set<std::pair<std::size_t, std::size_t>> calibrated;
    std::vector<std::uint64_t> counts;
  };
  // In the gap case X index 1 is missing, yet index 2 still counts, so column 0 gives 2 and not 1.
  // Cell (2, 1) of the 3 by 2 grid sits on both upper bounds and would be lost if either loop
  // ended one step early.
  const Case cases[] = {
      {"filled from X index 0 upwards", 3, 4, {{0, 0}, {1, 0}, {0, 1}}, {2, 1, 0, 0}},
      {"a gap does not stop the count", 3, 2, {{0, 0}, {2, 0}}, {2, 0}},
      {"last row and last column are counted", 3, 2, {{2, 1}, {0, 0}, {1, 0}, {2, 0}}, {3, 1}},
      {"a grid with no lines", 0, 0, {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(summarise(c.rows, c.columns, c.calibrated).count_calibration_points, c.counts) << c.what;
  }
}

TEST(NonLinearConfiguration, WritesTheSummaryInMillimetresAsItStands) {
  // 127 mm spacing over 3048 × 2032 mm: 25 X lines and 17 Y lines.
  const NonLinearConfiguration summary = summarise(25, 17, {});
  // One count for each Y line: 2032 / 127 is 16 intervals, hence 17 lines. Counts are integers and
  // are written as 0, not 0.0.
  std::string zeros;
  for (int j = 0; j < 17; ++j) zeros += j == 0 ? "0" : ",0";
  EXPECT_EQ(wire::to_json(NonLinearCorrectionUpdated{summary}),
            R"({"referenceDistance":127.0,"xRange":3048.0,"yRange":2032.0,"countCalibrationPoints":[)" + zeros + "]}");

  // A payload without a configuration is a bare null, not an object with empty members.
  EXPECT_EQ(wire::to_json(NonLinearCorrectionUpdated{}), "null");
  EXPECT_EQ(wire::to_json(NonLinearConfiguration{kNotANumber, 1.5, -kInfinity, {}}),
            R"({"referenceDistance":null,"xRange":1.5,"yRange":null,"countCalibrationPoints":[]})");
}

// Describing a type registers it in the collection and returns an expression whose id finds the
// entry again. The samples are default values, which works because the writers put out a key with
// null for a missing member instead of leaving it out.
TEST(PositionRecordDescriptions, RecordsAreCamelCaseAndMatchTheirWriters) {
  TypeCollection c;
  struct Case {
    TypeExpr expr;
    const char* name;
    std::string sample_json;
  };
  const Case cases[] = {
      {describe(c, wire::Tag<PositionUpdated>{}), "PositionUpdated", wire::to_json(PositionUpdated{})},
      {describe(c, wire::Tag<ConnectedDeviceChanged>{}), "ConnectedDeviceChanged", wire::to_json(ConnectedDeviceChanged{})},
      {describe(c, wire::Tag<NonLinearConfiguration>{}), "NonLinearConfiguration", wire::to_json(NonLinearConfiguration{})},
  };
  for (const Case& k : cases) {
    const NamedType& type = c.at(k.expr.named);
    EXPECT_EQ(type.name, k.name);
    EXPECT_EQ(type.module_path, "tabulon_lib::messages");
    EXPECT_EQ(type.shape, NamedType::Shape::Record);
    EXPECT_EQ(wire::types::attribute(type.attributes, wire::types::AttributeRole::RenameAllOnWrite), "camelCase");
    EXPECT_EQ(wire::types::attribute(type.attributes, wire::types::AttributeRole::RenameAllOnRead), "camelCase");
    // A key that is added, dropped or spelled differently on one side alone fails here.
    EXPECT_EQ(described_keys(type.fields), written_keys(k.sample_json)) << k.name;
  }

  // The nesting order matters: a pair of optionals is what allows [null,null] in the linear slot,
  // and an optional pair is what allows a plain null in the next one.
  const NamedType& position = c.at(cases[0].expr.named);
  EXPECT_EQ(position.fields[0].type.kind, TypeExpr::Kind::Pair);
  EXPECT_EQ(position.fields[0].type.args[0].kind, TypeExpr::Kind::Optional);
  EXPECT_EQ(position.fields[1].type.kind, TypeExpr::Kind::Optional);
  EXPECT_EQ(position.fields[1].type.args[0].kind, TypeExpr::Kind::Pair);

  // The device record comes with the device library's own descriptions.
  EXPECT_TRUE(c.find("orvek_hardware::messages", "DevicePort"));
  // This one lies two levels down: the payload holds a DevicePort, which in turn holds the baud
  // rate.
  EXPECT_TRUE(c.find("orvek_hardware::devices", "SerialBaudRate"));
}

// A wrapper is described as one field without a name. It has no keys to rename, so it carries no
// attributes.
TEST(PositionRecordDescriptions, WrappersCarryNoRuleAndRegisterWhatTheyWrap) {
  TypeCollection c;
  struct Case {
    TypeExpr expr;
    const char* name;
    const char* inner_module;
    const char* inner_name;
    bool optional;
  };
  const Case cases[] = {
      {describe(c, wire::Tag<NonLinearCorrectionUpdated>{}), "NonLinearCorrectionUpdated", "tabulon_lib::messages",
       "NonLinearConfiguration", true},
      {describe(c, wire::Tag<XLinearCorrectionUpdated>{}), "XLinearCorrectionUpdated",
       "orvek_hardware::corrections::linear", "LinearAxisConfiguration", false},
      {describe(c, wire::Tag<YLinearCorrectionUpdated>{}), "YLinearCorrectionUpdated",
       "orvek_hardware::corrections::linear", "LinearAxisConfiguration", false},
  };
  for (const Case& k : cases) {
    const NamedType& type = c.at(k.expr.named);
    EXPECT_EQ(type.name, k.name);
    EXPECT_EQ(type.module_path, "tabulon_lib::messages");
    EXPECT_EQ(type.shape, NamedType::Shape::Wrapper);
    EXPECT_TRUE(type.attributes.empty()) << k.name;
    ASSERT_EQ(type.fields.size(), 1u);
    EXPECT_TRUE(type.fields[0].name.empty());
    // Steps through the optional, where there is one, so that the checks below see the wrapped
    // type in both situations.
    const TypeExpr& inner = k.optional ? type.fields[0].type.args.at(0) : type.fields[0].type;
    EXPECT_EQ(type.fields[0].type.kind == TypeExpr::Kind::Optional, k.optional) << k.name;
    ASSERT_EQ(inner.kind, TypeExpr::Kind::Named);
    // The lookup gives an empty result for a type that was not registered, and that equals no id,
    // so this also proves the wrapped type was registered along with the wrapper.
    EXPECT_EQ(inner.named, c.find(k.inner_module, k.inner_name));
  }
  // Both axis payloads refer to the one description of the configuration.
  EXPECT_EQ(c.at(cases[1].expr.named).fields[0].type.named, c.at(cases[2].expr.named).fields[0].type.named);
}

using tabulon::testing::EmitterFixture;

// The values are in metres again: an offset of 0.001 is sent as 1.0 and a pivot distance of 0.1 as
// 100.0.
TEST(PositionEmitters, SendTheirPayloadUnderItsEvent) {
  EmitterFixture f;
  const LinearAxisConfiguration config{0.001, 0.0, 1.0, 0.1};
  ASSERT_TRUE(emit_position_updated(f.app, {{0.001, std::nullopt}, std::nullopt, std::nullopt}));
  ASSERT_TRUE(emit_x_linear_correction_updated(f.app, {config}));
  ASSERT_TRUE(emit_y_linear_correction_updated(f.app, {config}));
  const std::string config_json = R"({"offset":1.0,"datumPreset":0.0,"scale":1.0,"angleGagePivotDistance":100.0})";
  // Compares the whole list in sending order, so an extra, missing or swapped delivery fails, as
  // does an axis sent under the other axis's event.
  EXPECT_EQ(f.host->received_by("main"),
            (std::vector<tabulon::testing::Delivery>{
                {"main", "position-updated",
                 R"({"linearCorrectedPositions":[1.0,null],"nonlinearCorrectedPositions":null,"skewCorrectedPositions":null})"},
                {"main", "x-linear-correction-updated", config_json},
                {"main", "y-linear-correction-updated", config_json},
            }));
}

}  // namespace
