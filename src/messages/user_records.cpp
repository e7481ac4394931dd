/*
 * Turns display units, roles, users and log-in outcomes into JSON, reads units and roles back, and
 * describes these types for the bindings. Writing, reading and describing share the name tables
 * and the field list, so an enumerator, its wire name and its declared name have to change
 * together. The payload structs add no object layer: each is written as its single member and
 * described as a wrapper around that member's type. The emit functions put a value into its
 * payload and hand it to emit_event.
 */
#include "messages/user_records.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "messages/module_paths.h"
#include "wire/record.h"

namespace tabulon::messages {
namespace {

using wire::types::TypeCollection;
using wire::types::TypeExpr;

// Each table is in declaration order: a value's position is its index.
constexpr std::array<std::string_view, 5> kUnitsWire = {"inches1Dp", "inches2Dp", "inches3Dp",
                                                         "millimeters1Dp", "millimeters2Dp"};
// Same order as kUnitsWire, in the spelling that describe pairs with the camel case rule:
// Inches1Dp here stands for inches1Dp there.
constexpr std::array<std::string_view, 5> kUnitsDeclared = {"Inches1Dp", "Inches2Dp", "Inches3Dp",
                                                             "Millimeters1Dp", "Millimeters2Dp"};
constexpr std::array<std::string_view, 2> kRoleWire = {"user", "admin"};
constexpr std::array<std::string_view, 2> kRoleDeclared = {"User", "Admin"};
// One table serves both writing and describing, since these names go out unchanged and describe
// passes an empty rule.
constexpr std::array<std::string_view, 3> kLoginResult = {"Success", "UserNotFound", "PasswordIncorrect"};

// Writing and describing a User both go through this list, so a new struct member reaches the
// pages only once it is added here. The Skipped type on password is what keeps it out of the JSON.
constexpr auto kUserFields = wire::record::fields(
    wire::record::field("username", &User::username),
    wire::record::field<wire::record::Skipped<std::string>>("password", &User::password),
    wire::record::field("role", &User::role));

}  // namespace

// Millimeters1Dp has the value 3 and gives "millimeters1Dp"; at() throws std::out_of_range for a
// value beyond the table instead of reading past its end.
void write_json(wire::JsonWriter& w, Units units) { w.string(kUnitsWire.at(static_cast<std::size_t>(units))); }

void write_json(wire::JsonWriter& w, UserRole role) { w.string(kRoleWire.at(static_cast<std::size_t>(role))); }

void write_json(wire::JsonWriter& w, UserLoginResult result) {
  w.string(kLoginResult.at(static_cast<std::size_t>(result)));
}

void write_json(wire::JsonWriter& w, const User& user) { wire::record::write(w, user, kUserFields); }

void write_json(wire::JsonWriter& w, const UnitsUpdated& payload) { write_json(w, payload.units); }

void write_json(wire::JsonWriter& w, const UsersListUpdated& payload) {
  using wire::write_json;
  // No overload in this file takes a vector, so the list itself is left to wire, and the payload
  // becomes the bare list.
  write_json(w, payload.users);
}

void write_json(wire::JsonWriter& w, const CurrentUserUpdated& payload) {
  using wire::write_json;
  write_json(w, payload.user);
}

wire::ReadResult<Units> read_json(const wire::Json& value, wire::Tag<Units>) {
  // The position found in the table is the enumerator's value, so "inches3Dp" gives 2; a failed
  // read passes through transform unchanged.
  return wire::read_unit_variant(value, kUnitsWire).transform([](std::size_t index) {
    return static_cast<Units>(index);
  });
}

wire::ReadResult<UserRole> read_json(const wire::Json& value, wire::Tag<UserRole>) {
  return wire::read_unit_variant(value, kRoleWire).transform([](std::size_t index) {
    return static_cast<UserRole>(index);
  });
}

TypeExpr describe(TypeCollection& c, wire::Tag<Units>) {
  return TypeExpr::named_type(c.register_type(kModelModulePath, "Units", [](TypeCollection&) {
    return wire::types::unit_enumeration(kUnitsDeclared, wire::types::camel_case_rule());
  }));
}

TypeExpr describe(TypeCollection& c, wire::Tag<UserRole>) {
  return TypeExpr::named_type(c.register_type(kModelModulePath, "UserRole", [](TypeCollection&) {
    return wire::types::unit_enumeration(kRoleDeclared, wire::types::camel_case_rule());
  }));
}

TypeExpr describe(TypeCollection& c, wire::Tag<User>) {
  return wire::record::describe_record(c, kModelModulePath, "User", kUserFields);
}

TypeExpr describe(TypeCollection& c, wire::Tag<UserLoginResult>) {
  return TypeExpr::named_type(c.register_type(kCommandsModulePath, "UserLoginResult", [](TypeCollection&) {
    return wire::types::unit_enumeration(kLoginResult, {});
  }));
}

TypeExpr describe(TypeCollection& c, wire::Tag<UnitsUpdated>) {
  return TypeExpr::named_type(c.register_type(kMessagesModulePath, "UnitsUpdated", [](TypeCollection& inner) {
    // Units is described in the collection handed to the callback, so registering the payload
    // brings in the type it wraps as well.
    return wire::types::wrapper_of(describe(inner, wire::Tag<Units>{}));
  }));
}

TypeExpr describe(TypeCollection& c, wire::Tag<UsersListUpdated>) {
  return TypeExpr::named_type(c.register_type(kMessagesModulePath, "UsersListUpdated", [](TypeCollection& inner) {
    return wire::types::wrapper_of(TypeExpr::list(describe(inner, wire::Tag<User>{})));
  }));
}

TypeExpr describe(TypeCollection& c, wire::Tag<CurrentUserUpdated>) {
  return TypeExpr::named_type(c.register_type(kMessagesModulePath, "CurrentUserUpdated", [](TypeCollection& inner) {
    return wire::types::wrapper_of(TypeExpr::optional(describe(inner, wire::Tag<User>{})));
  }));
}

EmitResult emit_units_updated(const AppHandle& app, Units units) {
  return emit_event(app, UnitsUpdated{units});
}

EmitResult emit_users_list_updated(const AppHandle& app, const std::vector<User>& users) {
  // The payload holds its own copy of the list, so the cost grows with the number of users.
  return emit_event(app, UsersListUpdated{users});
}

}  // namespace tabulon::messages
