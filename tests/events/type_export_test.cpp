// The type collection the pages' bindings come from: each type described once, under its module
// path, with the attributes that carry the wire names, and the result types of the commands.
#include <gtest/gtest.h>

#include <map>

#include "messages/camera_records.h"
#include "messages/startup_messages.h"
#include "messages/type_export.h"
#include "messages/user_records.h"
#include "page_types.h"

namespace tabulon::messages {
namespace {

using wire::types::AttributeRole;
using wire::types::NamedType;
using wire::types::Primitive;
using wire::types::TypeCollection;
using wire::types::TypeExpr;

// Looks a type up by path and name and returns a reference into the collection, so c must outlive
// the result. An unknown type throws, which fails the test with the missing name instead of
// dereferencing an empty optional.
const NamedType& entry(const TypeCollection& c, std::string_view module_path, std::string_view name) {
  const std::optional<wire::types::TypeId> id = c.find(module_path, name);
  if (!id) throw std::runtime_error("not described: " + std::string(name));
  return c.at(*id);
}

TEST(TypeExportTest, UserIsDescribedOnceWhenTwoWrappersReferToIt) {
  TypeCollection c;
  const PayloadType list = payload_type_id<UsersListUpdated>(c);
  // Taken between the two calls, so the later difference counts only what the second wrapper adds.
  // User was described by the first call and must not be counted again.
  const std::size_t after_first = c.described_count();
  const PayloadType current = payload_type_id<CurrentUserUpdated>(c);

  EXPECT_EQ(c.described_count(), after_first + 1) << "only CurrentUserUpdated is new";
  // Safe to dereference only because describing the users list has already registered User.
  const wire::types::TypeId user = *c.find("tabulon_lib::model", "User");
  const TypeExpr& list_inner = c.at(list.description).fields.at(0).type;
  const TypeExpr& current_inner = c.at(current.description).fields.at(0).type;
  ASSERT_EQ(list_inner.kind, TypeExpr::Kind::List);
  ASSERT_EQ(current_inner.kind, TypeExpr::Kind::Optional);
  // Equal ids mean that both wrappers point at the same entry, not at two entries that look alike.
  EXPECT_EQ(list_inner.args.at(0).named, user);
  EXPECT_EQ(current_inner.args.at(0).named, user);
}

TEST(TypeExportTest, ThePasswordOfUserIsNeitherWrittenNorRead) {
  TypeCollection c;
  // The result is dropped; the call is made because describing the list also registers User in the
  // collection.
  payload_type_id<UsersListUpdated>(c);
  const NamedType& user = entry(c, "tabulon_lib::model", "User");
  auto password = std::find_if(user.fields.begin(), user.fields.end(), [](auto& f) { return f.name == "password"; });
  // The field has to be in the description and carry both skip attributes; the iterator is
  // dereferenced below, so a missing field must stop the test here.
  ASSERT_NE(password, user.fields.end());
  EXPECT_TRUE(has_attribute(password->attributes, AttributeRole::SkipOnWrite));
  EXPECT_TRUE(has_attribute(password->attributes, AttributeRole::SkipOnRead));
}

// The whole collection as run builds it, plus UserLoginResult, which enters with the command table.
bindings::PageTypes full_collection() {
  bindings::PageTypes page = bindings::collect_page_types();
  using wire::describe;
  // Called for its effect of registering the type. The unqualified call finds the overload next to
  // UserLoginResult by its Tag argument, while the using-declaration keeps those of wire visible.
  describe(page.types, wire::Tag<UserLoginResult>{});
  return page;
}

TEST(TypeExportTest, EveryTypeIsFinishedUndocumentedAndNotDeprecated) {
  const bindings::PageTypes page = full_collection();
  // The event list alone binds 19 payload types, so a larger number shows that the types they
  // refer to were collected too. It also keeps the loop below from passing over an empty
  // collection.
  ASSERT_GT(page.types.size(), 19u);
  // A type can be registered before its description is complete; equal counts mean that none was
  // left in that state.
  EXPECT_EQ(page.types.described_count(), page.types.size());
  for (const NamedType& t : page.types.all()) {
    SCOPED_TRACE(t.module_path + "::" + t.name);
    EXPECT_FALSE(t.placeholder);
    EXPECT_TRUE(t.documentation.empty());
    EXPECT_FALSE(t.deprecation.has_value());
  }
}

TEST(TypeExportTest, OnlyUserLoginResultAndThePlainWrappersLackTheCamelCaseRule) {
  const bindings::PageTypes page = full_collection();
  for (const NamedType& t : page.types.all()) {
    // rfind with position 0 can match only at the start, so this is a prefix test. Types under
    // other module paths are skipped.
    if (t.module_path.rfind("tabulon_lib::", 0) != 0 && t.module_path.rfind("orvek_hardware::", 0) != 0) continue;
    SCOPED_TRACE(t.module_path + "::" + t.name);
    // The shape is tested first because at(0) throws when a type has no fields.
    const bool bool_wrapper = t.shape == NamedType::Shape::Wrapper &&
                              t.fields.at(0).type.kind == TypeExpr::Kind::Primitive &&
                              t.fields.at(0).type.primitive == Primitive::Bool;
    // A wrapper around a list or an optional expects no rule, a wrapper around a bool expects
    // camelCase, and so does each type that is not a wrapper, apart from UserLoginResult.
    const bool expects_rule =
        t.name != "UserLoginResult" && (t.shape != NamedType::Shape::Wrapper || bool_wrapper);
    // nullopt stands for an absent attribute, so a type without the rule must not carry it at all.
    // Writing and reading have separate attributes and are checked separately.
    EXPECT_EQ(wire::types::attribute(t.attributes, AttributeRole::RenameAllOnWrite),
              expects_rule ? std::optional<std::string>("camelCase") : std::nullopt);
    EXPECT_EQ(wire::types::attribute(t.attributes, AttributeRole::RenameAllOnRead),
              expects_rule ? std::optional<std::string>("camelCase") : std::nullopt);
  }
}

TEST(TypeExportTest, TypesSitUnderTheirModulePaths) {
  const std::map<std::string, std::string> modules = {
      {"SplashScreenStatus", "tabulon_lib::messages"},  {"ApplicationInitError", "tabulon_lib::messages"},
      {"PositionUpdated", "tabulon_lib::messages"},     {"Measurement", "tabulon_lib::messages"},
      {"CameraDescriptor", "tabulon_lib::messages"},    {"User", "tabulon_lib::model"},
      {"UserRole", "tabulon_lib::model"},               {"Units", "tabulon_lib::model"},
      {"SkewState", "tabulon_lib::model::skew"},        {"CameraOverlayState", "tabulon_lib::model::camara_overlay"},
      {"HardwareError", "tabulon_lib::hardware"},       {"HardwareAutoconfigureMessage", "tabulon_lib::hardware"},
      {"UserLoginResult", "tabulon_lib::commands"},     {"DevicePort", "orvek_hardware::messages"},
      {"SerialBaudRate", "orvek_hardware::devices"},    {"LinearAxisConfiguration", "orvek_hardware::corrections::linear"},
  };
  bindings::PageTypes page = full_collection();
  using wire::describe;
  // These two are described here so that the lookups below do not depend on the page collection
  // having brought them in.
  describe(page.types, wire::Tag<ApplicationInitError>{});
  describe(page.types, wire::Tag<CameraDescriptor>{});
  for (const auto& [name, module_path] : modules) {
    // The map is keyed by type name, while find takes the module path first.
    SCOPED_TRACE(name);
    EXPECT_TRUE(page.types.find(module_path, name).has_value());
  }
}

TEST(TypeExportTest, ResultTypesReferToTheOneGenericResult) {
  TypeCollection c;
  const TypeExpr text_error = result_string_type(c);
  const TypeExpr init_error = result_application_init_error_type(c);
  // Asked for after both result types exist, so it must return the entry they already use and not
  // create a second one.
  const wire::types::TypeId result = result_type(c);

  const NamedType& generic = c.at(result);
  EXPECT_EQ(generic.name, "Result");
  EXPECT_EQ(generic.generics, (std::vector<std::string>{"T", "E"}));
  ASSERT_EQ(generic.variants.size(), 2u);
  EXPECT_EQ(generic.variants[0].name, "Ok");
  // The field refers to the parameter by name, so Ok carries T and Err carries E; the concrete
  // types appear only as arguments at each use.
  EXPECT_EQ(generic.variants[0].fields.at(0).type.generic, "T");
  EXPECT_EQ(generic.variants[1].name, "Err");
  EXPECT_EQ(generic.variants[1].fields.at(0).type.generic, "E");

  for (const TypeExpr* r : {&text_error, &init_error}) {
    EXPECT_EQ(r->kind, TypeExpr::Kind::Named);
    EXPECT_EQ(r->named, result);
    // Guards args[0] here and args[1] after the loop; on failure it leaves the whole test. The
    // first argument is the success type, which is Unit for both.
    ASSERT_EQ(r->args.size(), 2u);
    EXPECT_EQ(r->args[0].primitive, Primitive::Unit);
  }
  EXPECT_EQ(text_error.args[1].primitive, Primitive::String);
  EXPECT_EQ(c.at(init_error.args[1].named).name, "ApplicationInitError");
  // Counts by name over the whole collection, which would also catch a second Result registered
  // under another module path that the id comparison above cannot see.
  EXPECT_EQ(std::count_if(c.all().begin(), c.all().end(), [](const NamedType& t) { return t.name == "Result"; }), 1);
}

}  // namespace
}  // namespace tabulon::messages
