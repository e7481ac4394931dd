// Compares a record's description with its writer: the keys the page bindings derive from the
// description must be the keys the writer puts on the wire, in the same order.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "wire/type_description.h"

namespace tabulon::testing {

// The wire keys of `fields` under the camel-case rule, in declaration order.
inline std::vector<std::string> described_keys(const std::vector<wire::types::Field>& fields) {
  std::vector<std::string> keys;
  for (const wire::types::Field& field : fields) keys.push_back(wire::types::camel_case(field.name));
  return keys;
}

// The keys of a written JSON object, in the order they were written.
inline std::vector<std::string> written_keys(const std::string& json) {
  const nlohmann::ordered_json object = nlohmann::ordered_json::parse(json);
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

}  // namespace tabulon::testing
