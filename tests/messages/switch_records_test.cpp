/*
 * Checks the on/off payloads and the skew state: their JSON, how the state is derived from four
 * optional coordinates, and their descriptions. The switches are written as plain booleans and the
 * state as a plain string, with no object around them. The description test ties the two sides
 * together by deriving the wire strings from the described variant names and comparing them with
 * the writer's output.
 */
#include "messages/switch_records.h"

#include <gtest/gtest.h>

namespace {

using tabulon::messages::SkewAdjustmentStatusUpdated;
using tabulon::messages::SkewState;
namespace messages = tabulon::messages;
namespace types = wire::types;

TEST(SwitchPayloads, AreWrittenBare) {
  EXPECT_EQ(wire::to_json(messages::EnableUserManagement{false}), "false");
  EXPECT_EQ(wire::to_json(messages::EnableXOnlyOperation{true}), "true");
  EXPECT_EQ(wire::to_json(messages::EnableNonlinearCorrection{false}), "false");
  EXPECT_EQ(wire::to_json(messages::EnableSkewCorrection{true}), "true");

  const std::pair<SkewState, const char*> states[] = {
      {SkewState::None, R"("none")"}, {SkewState::Origin, R"("origin")"}, {SkewState::Full, R"("full")"}};
  for (const auto& [state, json] : states) EXPECT_EQ(wire::to_json(SkewAdjustmentStatusUpdated{state}), json);
}

// Full needs all four coordinates and Origin needs both origin coordinates; anything less is None.
// The origin is decided first, so a complete point without it still gives None, and half a point
// beside a complete origin leaves the state at Origin.
TEST(SkewState, FollowsWhichCoordinatesAreSet) {
  struct Case {
    std::optional<double> origin_x, origin_y, point_x, point_y;
    SkewState expected;
  };
  // Being set is what counts, not the value: 0.0 is a coordinate like any other, and this empty
  // optional is the only form of "missing" in the table.
  const std::optional<double> unset;
  const Case cases[] = {
      {unset, unset, unset, unset, SkewState::None},
      {0.1, unset, unset, unset, SkewState::None},
      {unset, unset, 0.1, 0.2, SkewState::None},  // a point without a complete origin
      {0.1, unset, 0.1, 0.2, SkewState::None},
      {0.1, 0.2, unset, unset, SkewState::Origin},
      {0.1, 0.2, 0.3, unset, SkewState::Origin},
      {0.1, 0.2, unset, 0.4, SkewState::Origin},
      {0.1, 0.2, 0.3, 0.4, SkewState::Full},
      {0.0, 0.0, 0.0, 0.0, SkewState::Full},  // zero is set, and an origin equal to the point counts
  };
  for (const Case& c : cases) {
    // On failure the four flags are printed as digits in argument order, so 1110 means that only
    // the point's Y is missing.
    EXPECT_EQ(messages::derive_skew_state(c.origin_x, c.origin_y, c.point_x, c.point_y), c.expected)
        << c.origin_x.has_value() << c.origin_y.has_value() << c.point_x.has_value() << c.point_y.has_value();
  }
}

TEST(SwitchDescriptions, BooleanWrappersCarryTheRuleAndTheSkewPayloadRefersToSkewState) {
  types::TypeCollection collection;
  const types::TypeId switches[] = {
      describe(collection, wire::Tag<messages::EnableUserManagement>{}).named,
      describe(collection, wire::Tag<messages::EnableXOnlyOperation>{}).named,
      describe(collection, wire::Tag<messages::EnableNonlinearCorrection>{}).named,
      describe(collection, wire::Tag<messages::EnableSkewCorrection>{}).named,
  };
  const types::TypeId payload = describe(collection, wire::Tag<SkewAdjustmentStatusUpdated>{}).named;

  // Must stay in the order of the ids above, since the loop pairs the two arrays by position.
  const char* names[] = {"EnableUserManagement", "EnableXOnlyOperation", "EnableNonlinearCorrection",
                         "EnableSkewCorrection"};
  for (std::size_t i = 0; i < std::size(switches); ++i) {
    const types::NamedType& type = collection.at(switches[i]);
    EXPECT_EQ(type.name, names[i]);
    EXPECT_EQ(type.module_path, "tabulon_lib::messages");
    EXPECT_EQ(type.shape, types::NamedType::Shape::Wrapper);
    ASSERT_EQ(type.fields.size(), 1u);
    EXPECT_EQ(type.fields[0].type.primitive, types::Primitive::Bool);
    // These wrappers carry the camelCase rule although a boolean has no name to rename; the skew
    // payload below is a wrapper too but carries none.
    EXPECT_EQ(types::attribute(type.attributes, types::AttributeRole::RenameAllOnWrite), "camelCase");
    EXPECT_EQ(types::attribute(type.attributes, types::AttributeRole::RenameAllOnRead), "camelCase");
  }

  const types::NamedType& wrapper = collection.at(payload);
  EXPECT_EQ(wrapper.module_path, "tabulon_lib::messages");
  EXPECT_EQ(wrapper.shape, types::NamedType::Shape::Wrapper);
  EXPECT_TRUE(wrapper.attributes.empty());
  // SkewState was never described directly here; describing its payload registered it. It belongs
  // to the model's module, not to the messages, and value() throws if the entry is absent.
  const types::TypeId skew_state = collection.find("tabulon_lib::model::skew", "SkewState").value();
  EXPECT_EQ(wrapper.fields.at(0).type.kind, types::TypeExpr::Kind::Named);
  EXPECT_EQ(wrapper.fields.at(0).type.named, skew_state);

  const types::NamedType& state = collection.at(skew_state);
  EXPECT_EQ(state.shape, types::NamedType::Shape::Enumeration);
  EXPECT_EQ(types::attribute(state.attributes, types::AttributeRole::RenameAllOnWrite), "camelCase");
  // Without a tag key the state is described as a bare string such as "origin", in agreement with
  // the writer.
  EXPECT_FALSE(types::has_attribute(state.attributes, types::AttributeRole::TagKey));
  ASSERT_EQ(state.variants.size(), 3u);
  // The cast relies on the enumerators counting up from 0 in the order of the described variants:
  // index 1 is Origin, whose name becomes "origin". Reordering one side alone fails here.
  for (std::size_t i = 0; i < 3; ++i) {
    // The binding generator derives the wire strings from the variant names.
    EXPECT_EQ('"' + types::camel_case(state.variants[i].name) + '"', wire::to_json(static_cast<SkewState>(i)));
    EXPECT_EQ(state.variants[i].kind, types::Variant::Kind::Unit);
  }
}

}  // namespace
