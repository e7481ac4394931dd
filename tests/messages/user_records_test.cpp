// Units and user records: the exact JSON (the password never appears), the readers of the set_units
// and add_user arguments with the decoder's exact texts, and the descriptions the pages see.
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "events/fake_event_host.h"
#include "messages/user_records.h"

namespace {

using namespace tabulon::messages;
using wire::types::AttributeRole;
using wire::types::NamedType;
using wire::types::TypeCollection;

// Units and roles are written with a lower-case first letter, and the UnitsUpdated payload gives
// exactly the same text as the bare value.
TEST(UserRecords, EnumerationsWriteTheirWireNames) {
  const std::pair<Units, const char*> units[] = {
      {Units::Inches1Dp, "\"inches1Dp\""},           {Units::Inches2Dp, "\"inches2Dp\""},
      {Units::Inches3Dp, "\"inches3Dp\""},           {Units::Millimeters1Dp, "\"millimeters1Dp\""},
      {Units::Millimeters2Dp, "\"millimeters2Dp\""},
  };
  for (const auto& [value, json] : units) {
    EXPECT_EQ(wire::to_json(value), json);
    EXPECT_EQ(wire::to_json(UnitsUpdated{value}), json);
  }
  EXPECT_EQ(wire::to_json(UserRole::User), "\"user\"");
  EXPECT_EQ(wire::to_json(UserRole::Admin), "\"admin\"");
  // The log-in outcome keeps its names as written.
  EXPECT_EQ(wire::to_json(UserLoginResult::Success), "\"Success\"");
  EXPECT_EQ(wire::to_json(UserLoginResult::UserNotFound), "\"UserNotFound\"");
  EXPECT_EQ(wire::to_json(UserLoginResult::PasswordIncorrect), "\"PasswordIncorrect\"");
}

// Both users have a password in memory, and neither it nor a key for it may reach the JSON. The
// second name holds a quote and a backslash to check escaping. An empty list is written as [],
// while the absence of a current user is null.
TEST(UserRecords, UsersAreWrittenWithoutTheirPassword) {
  const User ann{"ann", "5e884898da28047151d0e56f8dc62927", UserRole::Admin};
  const User quoted{"a\"b\\c", "secret", UserRole::User};
  EXPECT_EQ(wire::to_json(UsersListUpdated{}), "[]");
  EXPECT_EQ(wire::to_json(UsersListUpdated{{ann}}), R"([{"username":"ann","role":"admin"}])");
  EXPECT_EQ(wire::to_json(UsersListUpdated{{ann, quoted}}),
            R"([{"username":"ann","role":"admin"},{"username":"a\"b\\c","role":"user"}])");
  EXPECT_EQ(wire::to_json(CurrentUserUpdated{quoted}), R"({"username":"a\"b\\c","role":"user"})");
  EXPECT_EQ(wire::to_json(CurrentUserUpdated{}), "null");
}

// The reader's value, or its exact error text.
template <class T>
using Outcome = std::variant<T, std::string>;

template <class T>
Outcome<T> read(const char* json) {
  // The tag argument selects the reader for T, as overloads cannot be chosen by return type. The
  // inputs used below are all well-formed JSON, so a failure comes from the reader and not from
  // the parser.
  auto result = read_json(wire::Json::parse(json), wire::Tag<T>{});
  if (result) return *result;
  return result.error();
}

// A unit may arrive as a plain string or as an object whose one key is the name and whose value is
// null. Anything else is refused with the exact text a page would see, so the wording is part of
// the contract.
TEST(UserRecords, UnitsReaderTakesTheExactNameOrASingleKeyObject) {
  // The shared ending of the unknown-name errors. With five names the text says "expected one of"
  // and lists them; with two, as for the roles below, it reads "expected `user` or `admin`".
  const std::string units_list =
      "expected one of `inches1Dp`, `inches2Dp`, `inches3Dp`, `millimeters1Dp`, `millimeters2Dp`";
  // Names must match to the letter, so a capital M is refused. In the object form the number of
  // keys matters even if the names are good: two valid units together fail just as an empty object
  // does. The value must be null; 2 and {} are both reported as not being a unit, which in these
  // messages means "no value" and not a unit of measure.
  const std::pair<const char*, Outcome<Units>> cases[] = {
      {R"("millimeters1Dp")", Units::Millimeters1Dp},
      {R"("inches3Dp")", Units::Inches3Dp},
      {R"({"inches2Dp":null})", Units::Inches2Dp},
      {R"("Millimeters1Dp")", "unknown variant `Millimeters1Dp`, " + units_list},
      {R"("millimeters3Dp")", "unknown variant `millimeters3Dp`, " + units_list},
      {R"({"furlongs":null})", "unknown variant `furlongs`, " + units_list},
      {R"({"inches2Dp":2})", "invalid type: integer `2`, expected unit"},
      {R"({"inches2Dp":{}})", "invalid type: map, expected unit"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"({"inches1Dp":null,"inches2Dp":null})", "invalid value: map, expected map with a single key"},
      {"3", "invalid type: integer `3`, expected string or map"},
      {"null", "invalid type: unit value, expected string or map"},
      {"true", "invalid type: boolean `true`, expected string or map"},
      {R"(["inches1Dp"])", "invalid type: sequence, expected string or map"},
  };
  // Comparing the variants checks which side was produced as well as its content, so an error can
  // never pass for a value.
  for (const auto& [json, expected] : cases) EXPECT_EQ(read<Units>(json), expected) << json;
}

// Shows that the same rules hold for a second enumeration. An empty string is treated as an
// unknown name, which leaves two backticks with nothing between them, and 1.5 is reported as
// floating point where 3 was reported as an integer.
TEST(UserRecords, RoleReaderIsCaseSensitive) {
  const std::pair<const char*, Outcome<UserRole>> cases[] = {
      {R"("admin")", UserRole::Admin},
      {R"("user")", UserRole::User},
      {R"({"user":null})", UserRole::User},
      {R"("Admin")", "unknown variant `Admin`, expected `user` or `admin`"},
      {R"("")", "unknown variant ``, expected `user` or `admin`"},
      {"1.5", "invalid type: floating point `1.5`, expected string or map"},
  };
  for (const auto& [json, expected] : cases) EXPECT_EQ(read<UserRole>(json), expected) << json;
}

TEST(UserRecordDescriptions, ModulesShapesAndRules) {
  TypeCollection c;
  struct Case {
    wire::types::TypeExpr expr;
    const char* module;
    const char* name;
    NamedType::Shape shape;
    // Whether the camelCase rule is expected, for writing and reading alike. It is false for the
    // log-in outcome, whose names go out unchanged, and for the wrappers, which have no names to
    // convert.
    bool camel_case;
  };
  // The checks after the loop pick out Units as entry 0 and UserLoginResult as entry 3, so new
  // rows belong at the end.
  const Case cases[] = {
      {describe(c, wire::Tag<Units>{}), "tabulon_lib::model", "Units", NamedType::Shape::Enumeration, true},
      {describe(c, wire::Tag<UserRole>{}), "tabulon_lib::model", "UserRole", NamedType::Shape::Enumeration, true},
      {describe(c, wire::Tag<User>{}), "tabulon_lib::model", "User", NamedType::Shape::Record, true},
      {describe(c, wire::Tag<UserLoginResult>{}), "tabulon_lib::commands", "UserLoginResult",
       NamedType::Shape::Enumeration, false},
      {describe(c, wire::Tag<UnitsUpdated>{}), "tabulon_lib::messages", "UnitsUpdated", NamedType::Shape::Wrapper, false},
      {describe(c, wire::Tag<UsersListUpdated>{}), "tabulon_lib::messages", "UsersListUpdated",
       NamedType::Shape::Wrapper, false},
      {describe(c, wire::Tag<CurrentUserUpdated>{}), "tabulon_lib::messages", "CurrentUserUpdated",
       NamedType::Shape::Wrapper, false},
  };
  for (const Case& k : cases) {
    const NamedType& type = c.at(k.expr.named);
    EXPECT_EQ(type.module_path, k.module) << k.name;
    EXPECT_EQ(type.name, k.name);
    EXPECT_EQ(type.shape, k.shape) << k.name;
    EXPECT_EQ(wire::types::has_attribute(type.attributes, AttributeRole::RenameAllOnWrite), k.camel_case) << k.name;
    EXPECT_EQ(wire::types::has_attribute(type.attributes, AttributeRole::RenameAllOnRead), k.camel_case) << k.name;
    EXPECT_TRUE(type.documentation.empty());
    EXPECT_FALSE(type.deprecation);
  }

  // The variants in their declared order; the wire names follow from the rule.
  std::vector<std::string> units_wire;
  // Applies the rule to the described names, so Inches1Dp becomes inches1Dp, and must arrive at
  // the strings the writer and the reader use.
  for (const auto& variant : c.at(cases[0].expr.named).variants) units_wire.push_back(wire::types::camel_case(variant.name));
  EXPECT_EQ(units_wire, (std::vector<std::string>{"inches1Dp", "inches2Dp", "inches3Dp", "millimeters1Dp", "millimeters2Dp"}));
  std::vector<std::string> login;
  // Taken without conversion, because this enumeration has no renaming rule.
  for (const auto& variant : c.at(cases[3].expr.named).variants) login.push_back(variant.name);
  EXPECT_EQ(login, (std::vector<std::string>{"Success", "UserNotFound", "PasswordIncorrect"}));
}

// The password stays in the description as a field of its own, marked to be skipped in both
// directions. Dropping either mark would make the description disagree with the JSON or suggest
// that a page may send one.
TEST(UserRecordDescriptions, PasswordIsDescribedButNeverWrittenNorRead) {
  TypeCollection c;
  const NamedType& user = c.at(describe(c, wire::Tag<User>{}).named);
  ASSERT_EQ(user.fields.size(), 3u);
  EXPECT_EQ(user.fields[0].name, "username");
  EXPECT_TRUE(user.fields[0].attributes.empty());
  EXPECT_EQ(user.fields[1].name, "password");
  EXPECT_TRUE(wire::types::has_attribute(user.fields[1].attributes, AttributeRole::SkipOnWrite));
  EXPECT_TRUE(wire::types::has_attribute(user.fields[1].attributes, AttributeRole::SkipOnRead));
  EXPECT_EQ(user.fields[2].name, "role");
  // Describing User alone is enough to register the role type it refers to.
  EXPECT_EQ(user.fields[2].type.named, c.find("tabulon_lib::model", "UserRole"));
}

// Describing a type a second time must reuse its entry; otherwise the pages would be given two
// definitions of User.
TEST(UserRecordDescriptions, BothUserPayloadsReferToOneUserDescription) {
  TypeCollection c;
  const auto list = describe(c, wire::Tag<UsersListUpdated>{});
  // Has to be taken between the two calls: by now the list wrapper and User, with what it refers
  // to, are registered, so whatever the second call adds can be counted.
  const std::size_t after_list = c.size();
  const auto current = describe(c, wire::Tag<CurrentUserUpdated>{});
  EXPECT_EQ(c.size(), after_list + 1);  // only the wrapper itself is new

  const auto& list_type = c.at(list.named).fields.at(0).type;
  const auto& current_type = c.at(current.named).fields.at(0).type;
  // The kinds are checked first because the element type is read from the arguments of the list
  // and of the optional.
  ASSERT_EQ(list_type.kind, wire::types::TypeExpr::Kind::List);
  ASSERT_EQ(current_type.kind, wire::types::TypeExpr::Kind::Optional);
  EXPECT_EQ(list_type.args.at(0).named, current_type.args.at(0).named);
  EXPECT_EQ(list_type.args.at(0).named, c.find("tabulon_lib::model", "User"));
}

using tabulon::testing::EmitterFixture;

// The text "digest" is given as the password and must be missing from what is delivered, so the
// omission is checked on the full path to the window and not just in the writer.
TEST(UserEmitters, SendTheirPayloadUnderItsEvent) {
  EmitterFixture f;
  ASSERT_TRUE(emit_units_updated(f.app, Units::Millimeters1Dp));
  ASSERT_TRUE(emit_users_list_updated(f.app, {{"ann", "digest", UserRole::Admin}}));
  EXPECT_EQ(f.host->received_by("main"),
            (std::vector<tabulon::testing::Delivery>{
                {"main", "units-updated", R"("millimeters1Dp")"},
                {"main", "users-list-updated", R"([{"username":"ann","role":"admin"}])"},
            }));
}

}  // namespace
