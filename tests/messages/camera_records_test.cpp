// Camera overlay records: byte-exact JSON (the 32-bit opacity in particular), the reader of the
// generated reticle settings with the decoder's exact texts, and the descriptions.
#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "events/fake_event_host.h"
#include "support/description_keys.h"
#include "messages/camera_records.h"

namespace {

using tabulon::testing::described_keys;
using tabulon::testing::written_keys;

using namespace tabulon::messages;
using wire::types::AttributeRole;
using wire::types::NamedType;
using wire::types::TypeCollection;
using wire::types::TypeExpr;

// The common starting point: tests copy it and change single fields. No vector is selected and the
// vector list is empty, which covers the null and [] forms. The nine values of `generated` are
// positional and follow the order of the JSON keys.
CameraOverlayState default_overlay() {
  CameraOverlayState state;
  state.generated_source_enabled = true;
  state.vector_source_enabled = false;
  state.color_hex = "#FF0000";
  state.opacity = 1.0f;
  state.generated = {true, true, true, 1, 1, 40, CameraOverlayGeneratedLineMode::Solid, 16, 16};
  return state;
}

// The exact JSON of default_overlay().generated, used both as expected output and as reader input.
// A change to one of the two must be made in the other, or the write and read tests fail together.
constexpr const char* kDefaultGenerated =
    R"({"horizontalEnabled":true,"verticalEnabled":true,"circleEnabled":true,"horizontalCount":1,)"
    R"("verticalCount":1,"circleRadiusPx":40,"lineMode":"solid","dottedLength":16,"dottedGap":16})";

// Compares whole strings, so key order, spacing and number form all count. An unset vector id is
// written as null and an empty list as [], and neither key is left out.
TEST(CameraOverlayState, WritesEveryKeyInFieldOrder) {
  EXPECT_EQ(wire::to_json(default_overlay()),
            std::string(R"({"generatedSourceEnabled":true,"vectorSourceEnabled":false,"selectedVectorId":null,)"
                        R"("colorHex":"#FF0000","opacity":1.0,"generated":)") +
                kDefaultGenerated + R"(,"vectors":[]})");

  CameraOverlayState chosen = default_overlay();
  chosen.vector_source_enabled = true;
  chosen.selected_vector_id = 3;
  chosen.generated.line_mode = CameraOverlayGeneratedLineMode::Dotted;
  // The first vector has a negative id and a source with quotes and a backslash. In the JSON these
  // become \" and \\, while the slash of </svg> stays as it is.
  chosen.vectors = {{-7, "cross", R"(<svg a="1">\</svg>)", false}, {3, "ring", "<svg/>", true}};
  // The event payload is written as the bare state: no outer object or key surrounds it.
  EXPECT_EQ(wire::to_json(CameraOverlayStateUpdated{chosen}),
            R"({"generatedSourceEnabled":true,"vectorSourceEnabled":true,"selectedVectorId":3,)"
            R"("colorHex":"#FF0000","opacity":1.0,"generated":{"horizontalEnabled":true,"verticalEnabled":true,)"
            R"("circleEnabled":true,"horizontalCount":1,"verticalCount":1,"circleRadiusPx":40,"lineMode":"dotted",)"
            R"("dottedLength":16,"dottedGap":16},"vectors":[{"id":-7,"name":"cross","vectorSrc":"<svg a=\"1\">\\</svg>",)"
            R"("enabled":false},{"id":3,"name":"ring","vectorSrc":"<svg/>","enabled":true}]})");
}

// The digits are the shortest that give back the same 32-bit value, and a whole number keeps its
// ".0". Small values stay plain down to 0.000001 and use an exponent at 1e-7; large ones stay
// plain at 1e12 and use an exponent at 1e13. Zero keeps its sign, and NaN and infinity become null
// because JSON has no number for them.
TEST(CameraOverlayState, OpacityIsWrittenFromItsOwn32BitValue) {
  const std::pair<float, const char*> cases[] = {
      {1.0f, "1.0"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {0.55f, "0.55"},  // not its widened 0.550000011920929
      {0.3f, "0.3"},
      {120.0f, "120.0"},
      {0.000001f, "0.000001"},
      {1e-7f, "1e-7"},
      {1.5e-7f, "1.5e-7"},
      {1e12f, "1000000000000.0"},
      {1e13f, "1e+13"},
      {-2.5e15f, "-2.5e+15"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
      {std::numeric_limits<float>::infinity(), "null"},
  };
  for (const auto& [opacity, text] : cases) {
    CameraOverlayState state = default_overlay();
    state.opacity = opacity;
    const std::string json = wire::to_json(state);
    // The comma after the number makes the match complete: without it "0.55" would also be found
    // at the start of "0.550000011920929".
    EXPECT_NE(json.find(std::string(R"("opacity":)") + text + ","), std::string::npos) << text << " in " << json;
  }
}

// A chosen index of 0 must stay apart from no choice: the first is written as 0, the second as
// null. 4294967295 is the largest 32-bit index and must not turn negative.
TEST(CameraRecords, CamerasAndTheChosenIndex) {
  EXPECT_EQ(wire::to_json(std::vector<CameraDescriptor>{{0, "Integrated \"HD\" Camera"}, {2, "USB"}}),
            R"([{"index":0,"name":"Integrated \"HD\" Camera"},{"index":2,"name":"USB"}])");
  EXPECT_EQ(wire::to_json(std::vector<CameraDescriptor>{}), "[]");
  EXPECT_EQ(wire::to_json(CameraIndexUpdated{0}), "0");
  EXPECT_EQ(wire::to_json(CameraIndexUpdated{4294967295u}), "4294967295");
  EXPECT_EQ(wire::to_json(CameraIndexUpdated{}), "null");
}

using SettingsOutcome = std::variant<CameraOverlayGeneratedSettings, std::string>;

// Puts the settings or the error text into one variant, so accepted and refused input can be
// checked with a single comparison. The text is parsed first, so it has to be well-formed JSON
// even where the reader is meant to refuse it.
SettingsOutcome read_settings(const std::string& json) {
  auto result = read_json(wire::Json::parse(json), wire::Tag<CameraOverlayGeneratedSettings>{});
  if (result) return *result;
  return result.error();
}

// The default settings' object with `key`'s value replaced (or the key removed when `value` is empty).
std::string with(std::string_view key, std::string_view value) {
  // `value` is itself JSON text, so a string needs its own quotes: "16" in quotes gives a string,
  // 16 without them a number. A key that the defaults lack is added, which is how the "comment"
  // case gets its unknown key.
  wire::Json object = wire::Json::parse(kDefaultGenerated);
  if (value.empty()) {
    object.erase(std::string(key));
  } else {
    object[std::string(key)] = wire::Json::parse(value);
  }
  return object.dump();
}

// Settings are accepted as an object or as an array of nine values in field order. The line mode
// may be a plain string or an object with that one key and a null value, in both forms. Unknown
// keys are skipped.
TEST(CameraOverlayGeneratedSettings, ReadsTheObjectAndTheArrayForm) {
  const CameraOverlayGeneratedSettings defaults = default_overlay().generated;
  CameraOverlayGeneratedSettings dotted = defaults;
  dotted.line_mode = CameraOverlayGeneratedLineMode::Dotted;
  CameraOverlayGeneratedSettings widest = defaults;
  widest.horizontal_count = 4294967295u;
  // Differs from the defaults in most places and has distinct numbers, so two array positions read
  // in the wrong order would show.
  const CameraOverlayGeneratedSettings mixed{false, true, false, 0, 7, 1, CameraOverlayGeneratedLineMode::Dotted, 2, 3};

  const std::pair<std::string, SettingsOutcome> cases[] = {
      {kDefaultGenerated, defaults},
      {with("comment", R"("ignored")"), defaults},
      {with("lineMode", R"({"dotted":null})"), dotted},
      {with("horizontalCount", "4294967295"), widest},
      {R"([false,true,false,0,7,1,"dotted",2,3])", mixed},
      {R"([false,true,false,0,7,1,{"dotted":null},2,3])", mixed},
  };
  for (const auto& [json, expected] : cases) EXPECT_EQ(read_settings(json), expected) << json;
  // What is read is written back the same.
  EXPECT_EQ(wire::to_json(std::get<CameraOverlayGeneratedSettings>(read_settings(kDefaultGenerated))), kDefaultGenerated);
}

// Error texts are compared whole, down to the backquotes. The numeric cases sit at the edges of
// the unsigned 32-bit range: 4294967296 is one too many and -1 one too few. A number written with
// a point or an exponent counts as floating point even when it is whole, so 1e3 is refused as
// `1000.0`.
TEST(CameraOverlayGeneratedSettings, RefusesWithTheDecodersTexts) {
  const std::pair<std::string, std::string> cases[] = {
      {"null", "invalid type: unit value, expected struct CameraOverlayGeneratedSettings"},
      {"true", "invalid type: boolean `true`, expected struct CameraOverlayGeneratedSettings"},
      {R"("solid")", "invalid type: string \"solid\", expected struct CameraOverlayGeneratedSettings"},
      {"[true,true,true,1,1,40,\"solid\",16]",
       "invalid length 8, expected struct CameraOverlayGeneratedSettings with 9 elements"},
      {"[true,true,true,1,1,40,\"solid\",16,16,0]", "invalid length 10, expected fewer elements in array"},
      // A bad value is met before the length of a short array is known.
      {"[1]", "invalid type: integer `1`, expected a boolean"},
      {with("circleEnabled", "1"), "invalid type: integer `1`, expected a boolean"},
      {with("circleEnabled", "null"), "invalid type: unit value, expected a boolean"},
      {with("horizontalCount", "4294967296"), "invalid value: integer `4294967296`, expected u32"},
      {with("verticalCount", "-1"), "invalid value: integer `-1`, expected u32"},
      {with("dottedLength", "2.0"), "invalid type: floating point `2.0`, expected u32"},
      {with("dottedLength", "1e3"), "invalid type: floating point `1000.0`, expected u32"},
      {with("dottedGap", R"("16")"), "invalid type: string \"16\", expected u32"},
      {with("lineMode", R"("Dotted")"), "unknown variant `Dotted`, expected `solid` or `dotted`"},
      {with("lineMode", R"({"dashed":null})"), "unknown variant `dashed`, expected `solid` or `dotted`"},
      {with("lineMode", R"({"dotted":true})"), "invalid type: boolean `true`, expected unit"},
      {with("lineMode", "{}"), "invalid value: map, expected map with a single key"},
      {with("lineMode", R"({"solid":null,"dotted":null})"), "invalid value: map, expected map with a single key"},
      {with("lineMode", "0"), "invalid type: integer `0`, expected string or map"},
      {with("lineMode", "[]"), "invalid type: sequence, expected string or map"},
      {with("circleRadiusPx", ""), "missing field `circleRadiusPx`"},
  };
  for (const auto& [json, error] : cases) EXPECT_EQ(read_settings(json), SettingsOutcome(error)) << json;
}

// Reading takes two passes in effect: the values present are checked in key order, then missing
// fields are looked for in declaration order. With a bad verticalCount and a bad lineMode,
// "lineMode" sorts first and its error is the one returned.
TEST(CameraOverlayGeneratedSettings, ReportsBadValuesBeforeMissingKeysInTheDecodersOrder) {
  const std::pair<std::string, std::string> cases[] = {
      // Keys match exactly, case included.
      {R"({"horizontalEnabled":true,"verticalEnabled":true,"CircleEnabled":true,"horizontalCount":1,)"
       R"("verticalCount":1,"circleRadiusPx":40,"lineMode":"solid","dottedLength":16,"dottedGap":16})",
       "missing field `circleEnabled`"},
      // A bad value anywhere wins over a missing key.
      {R"({"dottedGap":false})", "invalid type: boolean `false`, expected u32"},
      // Object keys are met in ascending byte order: "dottedGap" before "horizontalEnabled".
      {R"({"horizontalEnabled":0,"dottedGap":"gap"})", "invalid type: string \"gap\", expected u32"},
      {R"({"verticalCount":-5,"lineMode":"x"})", "unknown variant `x`, expected `solid` or `dotted`"},
  };
  for (const auto& [json, error] : cases) EXPECT_EQ(read_settings(json), SettingsOutcome(error)) << json;

  // The first missing key in field order: lacking verticalEnabled and dottedGap names verticalEnabled.
  wire::Json both = wire::Json::parse(kDefaultGenerated);
  // The pair is chosen to tell the two orders apart: dottedGap comes first by byte order but last
  // by declaration, so naming verticalEnabled proves that declaration order decides here.
  both.erase("verticalEnabled");
  both.erase("dottedGap");
  EXPECT_EQ(read_settings(both.dump()), SettingsOutcome("missing field `verticalEnabled`"));
}

// Ties each type description to the JSON its writer really produces, so a field added to only one
// of them makes the test fail.
TEST(CameraRecordDescriptions, RecordsAreCamelCaseAndMatchTheirWriters) {
  TypeCollection c;
  // `expr.named` is the id of the described type inside the collection, and the sample is used for
  // its keys alone, so default values are enough.
  struct Case {
    TypeExpr expr;
    const char* module;
    const char* name;
    std::string sample_json;
  };
  const Case cases[] = {
      {describe(c, wire::Tag<CameraOverlayState>{}), "tabulon_lib::model::camara_overlay", "CameraOverlayState",
       wire::to_json(default_overlay())},
      {describe(c, wire::Tag<CameraOverlayGeneratedSettings>{}), "tabulon_lib::model::camara_overlay",
       "CameraOverlayGeneratedSettings", kDefaultGenerated},
      {describe(c, wire::Tag<CameraOverlayVector>{}), "tabulon_lib::model::camara_overlay", "CameraOverlayVector",
       wire::to_json(CameraOverlayVector{})},
      {describe(c, wire::Tag<CameraDescriptor>{}), "tabulon_lib::messages", "CameraDescriptor",
       wire::to_json(CameraDescriptor{})},
  };
  // The table is complete by now, so nothing more is described while references into the
  // collection are held.
  for (const Case& k : cases) {
    const NamedType& type = c.at(k.expr.named);
    EXPECT_EQ(type.module_path, k.module) << k.name;
    EXPECT_EQ(type.name, k.name);
    EXPECT_EQ(type.shape, NamedType::Shape::Record);
    EXPECT_TRUE(wire::types::has_attribute(type.attributes, AttributeRole::RenameAllOnWrite)) << k.name;
    EXPECT_TRUE(wire::types::has_attribute(type.attributes, AttributeRole::RenameAllOnRead)) << k.name;
    // The description's keys, after its renaming rule, must equal the keys in the sample.
    EXPECT_EQ(described_keys(type.fields), written_keys(k.sample_json)) << k.name;
  }

  // Fields are addressed by declaration order, the same as in the JSON: 2 is the selected vector
  // id, 4 the opacity, 5 the generated settings and 6 the vectors.
  const NamedType& state = c.at(cases[0].expr.named);
  EXPECT_EQ(state.fields[2].type.kind, TypeExpr::Kind::Optional);
  EXPECT_EQ(state.fields[4].type.primitive, wire::types::Primitive::F32);
  // Equal ids mean that the state refers to the very entry described on its own above, not to a
  // second copy. The vector list is checked in the same way through its element type.
  EXPECT_EQ(state.fields[5].type.named, cases[1].expr.named);
  ASSERT_EQ(state.fields[6].type.kind, TypeExpr::Kind::List);
  EXPECT_EQ(state.fields[6].type.args[0].named, cases[2].expr.named);

  // The line mode is not described directly in this test; it enters the collection through the
  // settings that use it. The lookup may come back empty, hence the assertion before the id is
  // used.
  const auto line_mode = c.find("tabulon_lib::model::camara_overlay", "CameraOverlayGeneratedLineMode");
  ASSERT_TRUE(line_mode);
  EXPECT_EQ(c.at(cases[1].expr.named).fields[6].type.named, *line_mode);
  const NamedType& mode = c.at(*line_mode);
  ASSERT_EQ(mode.variants.size(), 2u);
  // Variant names are kept as "Solid" and "Dotted"; the renaming rule is what leads to the "solid"
  // and "dotted" of the JSON.
  EXPECT_EQ(mode.variants[0].name, "Solid");
  EXPECT_EQ(mode.variants[1].name, "Dotted");
  EXPECT_TRUE(wire::types::has_attribute(mode.attributes, AttributeRole::RenameAllOnRead));
}

// A wrapper has one field and adds nothing of its own to the JSON, so it has no keys to rename and
// its attributes must be empty.
TEST(CameraRecordDescriptions, PayloadWrappersCarryNoRule) {
  TypeCollection c;
  // Both descriptions are made before either reference is taken, so the collection does not grow
  // while the references are in use.
  const TypeExpr index_expr = describe(c, wire::Tag<CameraIndexUpdated>{});
  const TypeExpr overlay_expr = describe(c, wire::Tag<CameraOverlayStateUpdated>{});
  const NamedType& index = c.at(index_expr.named);
  const NamedType& overlay = c.at(overlay_expr.named);
  for (const NamedType* type : {&index, &overlay}) {
    EXPECT_EQ(type->module_path, "tabulon_lib::messages");
    EXPECT_EQ(type->shape, NamedType::Shape::Wrapper);
    EXPECT_TRUE(type->attributes.empty()) << type->name;
    ASSERT_EQ(type->fields.size(), 1u);
  }
  EXPECT_EQ(index.fields[0].type.kind, TypeExpr::Kind::Optional);
  // An optional type keeps its inner type as its first argument.
  EXPECT_EQ(index.fields[0].type.args.at(0).primitive, wire::types::Primitive::U32);
  EXPECT_EQ(overlay.fields[0].type.named, c.find("tabulon_lib::model::camara_overlay", "CameraOverlayState"));
}

using tabulon::testing::EmitterFixture;

// Sends 0 and then no index, and expects exactly these two deliveries in this order. A test of the
// index for truth instead of presence would turn the first into null.
TEST(CameraEmitters, SendTheChosenIndex) {
  EmitterFixture f;
  ASSERT_TRUE(emit_camera_index_updated(f.app, 0u));
  ASSERT_TRUE(emit_camera_index_updated(f.app, std::nullopt));
  EXPECT_EQ(f.host->received_by("main"),
            (std::vector<tabulon::testing::Delivery>{
                {"main", "camera-index-updated", "0"},
                {"main", "camera-index-updated", "null"},
            }));
}

}  // namespace
