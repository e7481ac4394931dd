/*
 * Round-trips lists of optional numbers through JSON, checks the renaming of declared names, and
 * registers a type that refers to itself. Reading picks its C++ type from a Tag argument, since
 * the JSON alone does not decide it. The registration test uses no JSON; it counts builder runs
 * instead.
 */
#include "wire/codec.h"

#include <gtest/gtest.h>

namespace {

TEST(WireCodec, WritesAndReadsOptionalsAndLists) {
  std::vector<std::optional<double>> values{1.0, std::nullopt, 2.5};
  EXPECT_EQ(wire::to_json(values), "[1.0,null,2.5]");

  // The writer gives 1.0, but a plain integer 1 must read as a double too.
  auto back = wire::read_json(wire::Json::parse("[1,null,2.5]"), wire::Tag<std::vector<std::optional<double>>>{});
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, values);

  auto refused = wire::read_json(wire::Json::parse("[1,\"x\"]"), wire::Tag<std::vector<double>>{});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "invalid type: string \"x\", expected f64");
}

TEST(WireTypes, CamelCaseRule) {
  const std::pair<const char*, const char*> cases[] = {
      {"datum_preset", "datumPreset"}, {"x_range", "xRange"},
      {"count_calibration_points", "countCalibrationPoints"}, {"Inches1Dp", "inches1Dp"},
      {"InitDatabase", "initDatabase"}, {"splashscreen_ready", "splashscreenReady"},
  };
  for (const auto& [declared, wire_name] : cases) EXPECT_EQ(wire::types::camel_case(declared), wire_name);
}

TEST(WireTypes, DescribesEachTypeOnceAndResolvesReferencesBack) {
  wire::types::TypeCollection collection;
  int builds = 0;
  // A std::function, because the lambda has to call itself through a captured name.
  std::function<wire::types::TypeId()> describe_node = [&]() {
    return collection.register_type("m", "Node", [&](wire::types::TypeCollection&) {
      ++builds;
      wire::types::NamedType node;
      // A reference back to the type being described finds its placeholder.
      node.fields.push_back({"next", wire::types::TypeExpr::optional(
                                         wire::types::TypeExpr::named_type(describe_node())), {}});
      return node;
    });
  };
  // The first call runs the builder, whose nested describe_node() gets the placeholder's id
  // instead of building again. The second call finds the finished type, so builds stays 1.
  const auto first = describe_node();
  const auto second = describe_node();
  EXPECT_EQ(first, second);
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(collection.described_count(), 1u);
  EXPECT_EQ(collection.at(first).fields.at(0).type.args.at(0).named, first);
  EXPECT_FALSE(collection.at(first).placeholder);
}

}  // namespace
