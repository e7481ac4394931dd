// The display units and the user records the pages see, with the payloads of "units-updated",
// "users-list-updated" and "current-user-updated". Units only tell the pages how to show the
// millimetres on the wire; they never change what is sent.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "messages/app_handle.h"
#include "messages/events.h"
#include "wire/codec.h"

namespace tabulon::messages {

// How the pages show lengths: inches (value / 25.4) or millimetres, with 1 to 3 decimals.
enum class Units { Inches1Dp, Inches2Dp, Inches3Dp, Millimeters1Dp, Millimeters2Dp };

enum class UserRole { User, Admin };

struct User {
  std::string username;
  // Whatever the user-management commands store; never written to JSON and never read from it.
  std::string password;
  UserRole role = UserRole::User;

  friend bool operator==(const User&, const User&) = default;
};

// The outcome of a log-in: an ordinary result, written with the names as they stand.
enum class UserLoginResult { Success, UserNotFound, PasswordIncorrect };

struct UnitsUpdated {
  Units units = Units::Millimeters2Dp;
};
constexpr BoundEvent bound_event(wire::Tag<UnitsUpdated>) { return {"units-updated", EventKind::State}; }

struct UsersListUpdated {
  std::vector<User> users;
};
// A report: the page logs the first administrator in when it appears in a list.
constexpr BoundEvent bound_event(wire::Tag<UsersListUpdated>) { return {"users-list-updated", EventKind::Report}; }

struct CurrentUserUpdated {
  std::optional<User> user;
};
constexpr BoundEvent bound_event(wire::Tag<CurrentUserUpdated>) { return {"current-user-updated", EventKind::State}; }

// "inches1Dp" … "millimeters2Dp", "user" / "admin", "Success" … "PasswordIncorrect".
void write_json(wire::JsonWriter& w, Units units);
void write_json(wire::JsonWriter& w, UserRole role);
void write_json(wire::JsonWriter& w, UserLoginResult result);
// {"username":…,"role":…}: the password is left out.
void write_json(wire::JsonWriter& w, const User& user);
void write_json(wire::JsonWriter& w, const UnitsUpdated& payload);
void write_json(wire::JsonWriter& w, const UsersListUpdated& payload);
void write_json(wire::JsonWriter& w, const CurrentUserUpdated& payload);

// The arguments of set_units and add_user: the exact name, or {"name":null}.
wire::ReadResult<Units> read_json(const wire::Json& value, wire::Tag<Units>);
wire::ReadResult<UserRole> read_json(const wire::Json& value, wire::Tag<UserRole>);

wire::types::TypeExpr describe(wire::types::TypeCollection& c, wire::Tag<Units>);
wire::types::TypeExpr describe(wire::types::TypeCollection& c, wire::Tag<UserRole>);
wire::types::TypeExpr describe(wire::types::TypeCollection& c, wire::Tag<User>);
wire::types::TypeExpr describe(wire::types::TypeCollection& c, wire::Tag<UserLoginResult>);
wire::types::TypeExpr describe(wire::types::TypeCollection& c, wire::Tag<UnitsUpdated>);
wire::types::TypeExpr describe(wire::types::TypeCollection& c, wire::Tag<UsersListUpdated>);
wire::types::TypeExpr describe(wire::types::TypeCollection& c, wire::Tag<CurrentUserUpdated>);

// "units-updated" with the new units.
EmitResult emit_units_updated(const AppHandle& app, Units units);
// "users-list-updated" with every user of the list, in list order.
EmitResult emit_users_list_updated(const AppHandle& app, const std::vector<User>& users);

}  // namespace tabulon::messages
