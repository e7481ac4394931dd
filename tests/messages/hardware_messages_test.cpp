/*
 * Checks the JSON and the type descriptions of two tagged enumerations, one for hardware errors
 * and one for autoconfigure progress. Each value is written as a flat object that starts with a
 * "type" key, followed by the fields of the active variant. The first tests compare complete JSON
 * strings; the last describes both types in one collection and compares tag key, renaming rules
 * and variants with the same form. Variants are matched by position, so their declaration order
 * matters.
 */
#include "messages/hardware_messages.h"

#include <gtest/gtest.h>

namespace {

using tabulon::messages::HardwareAutoconfigureMessage;
using tabulon::messages::HardwareError;
namespace types = wire::types;

// Whole strings are compared, so a variant without data must give the tag alone: an added
// "message":null would fail.
TEST(HardwareError, EveryVariantIsTaggedByTypeWithOnlyItsOwnFields) {
  const std::pair<HardwareError, const char*> cases[] = {
      {{HardwareError::UnrecognizedHardwareMessage{"X+000.1234"}},
       R"({"type":"unrecognizedHardwareMessage","message":"X+000.1234"})"},
      {{HardwareError::UnparsedHardwareMessage{"invalid float literal"}},
       R"({"type":"unparsedHardwareMessage","error":"invalid float literal"})"},
      {{HardwareError::DecodeFailedUtf8HardwareMessage{}}, R"({"type":"decodeFailedUtf8HardwareMessage"})"},
      {{HardwareError::IoError{}}, R"({"type":"ioError"})"},
      {{HardwareError::LunetConnectionFailed{}}, R"({"type":"lunetConnectionFailed"})"},
  };
  for (const auto& [error, json] : cases) EXPECT_EQ(wire::to_json(error), json);
}

TEST(HardwareError, DeviceLineReachesThePageEscaped) {
  // A device line is outside input: quotes, backslashes and control bytes must not break the text.
  const HardwareError error{HardwareError::UnrecognizedHardwareMessage{"a\"b\\c\r\x01"}};
  const std::string json = wire::to_json(error);
  EXPECT_EQ(json, R"({"type":"unrecognizedHardwareMessage","message":"a\"b\\c\r\u0001"})");
  // Parsing back shows that escaping loses nothing of the line.
  EXPECT_EQ(wire::Json::parse(json).at("message"), "a\"b\\c\r\x01");
}

TEST(HardwareAutoconfigureMessage, PendingCarriesTheInstructionAndSuccessOnlyTheTag) {
  const std::pair<HardwareAutoconfigureMessage, const char*> cases[] = {
      {{HardwareAutoconfigureMessage::Pending{"Press the learn button on the X Axis transmitter"}},
       R"({"type":"pending","message":"Press the learn button on the X Axis transmitter"})"},
      {{HardwareAutoconfigureMessage::Success{}}, R"({"type":"success"})"},
  };
  for (const auto& [message, json] : cases) EXPECT_EQ(wire::to_json(message), json);
}

TEST(HardwareMessages, DescribeTaggedEnumerationsUnderTheHardwareModule) {
  types::TypeCollection collection;
  // Only ids are kept until both types are described; the references are taken afterwards, when
  // the collection no longer grows.
  const types::TypeId error_id = describe(collection, wire::Tag<HardwareError>{}).named;
  const types::TypeId progress_id = describe(collection, wire::Tag<HardwareAutoconfigureMessage>{}).named;
  const types::NamedType& error = collection.at(error_id);
  const types::NamedType& progress = collection.at(progress_id);

  for (const types::NamedType* type : {&error, &progress}) {
    EXPECT_EQ(type->module_path, "tabulon_lib::hardware");
    EXPECT_EQ(type->shape, types::NamedType::Shape::Enumeration);
    EXPECT_EQ(types::attribute(type->attributes, types::AttributeRole::TagKey), "type");
    EXPECT_EQ(types::attribute(type->attributes, types::AttributeRole::RenameAllOnWrite), "camelCase");
    EXPECT_EQ(types::attribute(type->attributes, types::AttributeRole::RenameAllOnRead), "camelCase");
    // The camelCase rule stands on the enumeration alone. The field names, "message" and "error",
    // are single lower-case words, so they need no rule on the variant.
    for (const types::Variant& v : type->variants) EXPECT_TRUE(v.attributes.empty()) << v.name;
  }

  struct VariantShape {
    const char* name;
    const char* field;  // nullptr for a variant without data
  };
  // Listed in declaration order, because the loop below pairs entries by index.
  const VariantShape error_variants[] = {{"UnrecognizedHardwareMessage", "message"},
                                     {"UnparsedHardwareMessage", "error"},
                                     {"DecodeFailedUtf8HardwareMessage", nullptr},
                                     {"IoError", nullptr},
                                     {"LunetConnectionFailed", nullptr}};
  // Must stop the test on a mismatch, since the loop would otherwise index past the shorter list.
  ASSERT_EQ(error.variants.size(), std::size(error_variants));
  for (std::size_t i = 0; i < error.variants.size(); ++i) {
    const types::Variant& v = error.variants[i];
    EXPECT_EQ(v.name, error_variants[i].name);
    if (error_variants[i].field) {
      ASSERT_EQ(v.fields.size(), 1u);
      EXPECT_EQ(v.fields[0].name, error_variants[i].field);
      EXPECT_EQ(v.fields[0].type.primitive, types::Primitive::String);
    } else {
      EXPECT_EQ(v.kind, types::Variant::Kind::Unit);
    }
  }

  // Asserted for the same reason: variants 0 and 1 are read directly below.
  ASSERT_EQ(progress.variants.size(), 2u);
  EXPECT_EQ(progress.variants[0].name, "Pending");
  EXPECT_EQ(progress.variants[0].fields.at(0).name, "message");
  EXPECT_EQ(progress.variants[1].name, "Success");
  EXPECT_EQ(progress.variants[1].kind, types::Variant::Kind::Unit);
}

}  // namespace
