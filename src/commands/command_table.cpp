/*
 * Checks the command table while the program is built and describes it for the binding generator.
 * collect_command_types() walks the rows in table order; for each, describe_command() takes the
 * arguments first and the result last, handing the same collection to every step. The row's Ok and
 * Err kinds choose the form of the result at compile time, so a type without a description stops
 * the build.
 */
#include "commands/command_table.h"

#include <type_traits>

#include "commands/command_description.h"
#include "messages/type_export.h"

namespace tabulon::commands {

namespace {

using wire::types::TypeCollection;
using wire::types::TypeExpr;

// Checked when the program is built: unique names, and every argument declared with a name.
constexpr bool table_is_well_formed() {
  for (std::size_t i = 0; i < kCommandNames.size(); ++i) {
    for (std::size_t j = i + 1; j < kCommandNames.size(); ++j) {
      // With a name in two rows, the search in NameIndex would settle on one of them and the other
      // could not be reached by name.
      if (kCommandNames[i] == kCommandNames[j]) return false;
    }
  }
  return std::apply([](const auto&... entry) {
    const auto named = [](const auto& s) {
      for (std::string_view argument : s.arguments) {
        if (argument.empty()) return false;
      }
      return !s.name.empty();
    };
    return (named(entry) && ...);
  }, kCommandTable);
}
static_assert(table_is_well_formed());

template <class T>
TypeExpr describe_type(TypeCollection& collection) {
  using wire::describe;
  // Called unqualified so that an overload declared beside T is found through Tag<T> as well as
  // those in wire.
  return describe(collection, wire::Tag<T>{});
}

template <class Ok>
TypeExpr describe_ok(TypeCollection& collection) {
  if constexpr (std::is_same_v<Ok, Unit>) {
    return messages::unit_type();
  } else {
    return describe_type<Ok>(collection);
  }
}

template <class Err>
TypeExpr describe_err(TypeCollection& collection) {
  if constexpr (std::is_same_v<Err, NeverFails>) {
    return messages::unit_type();
  } else if constexpr (std::is_same_v<Err, CommandError> || std::is_same_v<Err, ErrorText>) {
    return messages::text_type();
  } else {
    return describe_type<Err>(collection);
  }
}

template <class Ok, class Err>
std::optional<TypeExpr> describe_result(TypeCollection& collection) {
  constexpr bool text_error = std::is_same_v<Err, CommandError> || std::is_same_v<Err, ErrorText>;
  // Tested before the other kinds because describe_ok() has no case for NoResult and would ask for
  // a description of that marker type.
  if constexpr (std::is_same_v<Ok, NoResult>) {
    return std::nullopt;
  } else if constexpr (std::is_same_v<Ok, Unit> && text_error) {
    return messages::result_string_type(collection);
  } else if constexpr (std::is_same_v<Ok, Unit> && std::is_same_v<Err, messages::ApplicationInitError>) {
    return messages::result_application_init_error_type(collection);
  } else {
    // Two statements fix the order in which types enter the collection, success before error; as
    // arguments of one call their order would be unspecified.
    TypeExpr ok = describe_ok<Ok>(collection);
    TypeExpr err = describe_err<Err>(collection);
    return messages::result_of(collection, std::move(ok), std::move(err));
  }
}

template <class Ok, class Err, class... Args>
CommandDescription describe_command(const CommandEntry<Ok, Err, Args...>& entry, TypeCollection& collection) {
  CommandDescription description;
  description.name = std::string(entry.name);
  std::size_t i = 0;
  // In declaration order, each argument's type entered before the next one's.
  ((description.arguments.push_back({std::string(entry.arguments[i++]), describe_type<Args>(collection)})), ...);
  description.result = describe_result<Ok, Err>(collection);
  return description;
}

}  // namespace

std::vector<CommandDescription> collect_command_types(TypeCollection& collection) {
  std::vector<CommandDescription> descriptions;
  descriptions.reserve(kCommandCount);
  std::apply([&](const auto&... entry) { (descriptions.push_back(describe_command(entry, collection)), ...); },
             kCommandTable);
  return descriptions;
}

}  // namespace tabulon::commands
