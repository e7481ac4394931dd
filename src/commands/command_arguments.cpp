/*
 * Holds the refusal texts and the non-template parts of argument reading. For each argument,
 * decode_argument in the header finds the JSON value with locate_argument, hands it to the
 * ArgumentReader of its type and wraps a reader's error with invalid_args_text. Readers therefore
 * return only the bare reason, without naming the command or key.
 */
#include "commands/command_arguments.h"

#include "base/excerpt.h"
#include "model/linear_scale.h"

namespace tabulon::commands {

std::string command_not_found_text(std::string_view command) {
  // The name is the page's, of any length: the refusal quotes it cut.
  return "Command " + base::excerpt(command) + " not found";
}

std::string missing_key_text(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

// The reason may itself be a full sentence: a missing key k of command c gives the invalid args
// text for k and c, then "command c missing required key k".
std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " +
         std::string(reason);
}

std::string bytes_payload_text(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " expected a value for key " + std::string(key) +
         " but the IPC call used a bytes payload";
}

std::string state_not_managed_text(std::string_view command, std::string_view field) {
  return "state not managed for field `" + std::string(field) + "` on command `" + std::string(command) + "`";
}

wire::ReadResult<GridIndex> ArgumentReader<GridIndex>::read(const wire::Json& value, const InvokeCall&) {
  return wire::read_usize(value).transform(
      [](std::uint64_t index) { return GridIndex{static_cast<std::size_t>(index)}; });
}

// The codec's reader already returns metres, so 250 from the page arrives here as 0.25 and must
// not be scaled again.
wire::ReadResult<LengthArgument> ArgumentReader<LengthArgument>::read(const wire::Json& value,
                                                                      const InvokeCall&) {
  return wire::read_length_mm(value).transform([](double metres) { return LengthArgument{metres}; });
}

wire::ReadResult<orvek::corrections::linear::LinearAxisConfiguration>
ArgumentReader<orvek::corrections::linear::LinearAxisConfiguration>::read(const wire::Json& value, const InvokeCall&) {
  using orvek::corrections::linear::LinearAxisConfiguration;
  auto config = orvek::corrections::linear::read_json(value, wire::Tag<LinearAxisConfiguration>{});
  // Only a configuration that decoded is tested; a decoding error passes through with its own
  // text.
  if (config && !model::is_sound_linear_scale(config->scale)) {
    return base::unexpected(std::string(model::kLinearScaleRule));
  }
  return config;
}

wire::types::TypeExpr describe(wire::types::TypeCollection&, wire::Tag<GridIndex>) {
  return wire::types::TypeExpr::of(wire::types::Primitive::Usize);
}

wire::types::TypeExpr describe(wire::types::TypeCollection&, wire::Tag<LengthArgument>) {
  return wire::types::TypeExpr::of(wire::types::Primitive::F64);
}

// False for a bytes payload or JSON that is not an object, so an optional argument is then refused
// by locate_argument and not taken as null. A key present with the value null is not lacking
// either and goes to the reader.
bool object_lacks_key(const InvokeCall& call, std::string_view key) {
  const auto* json = std::get_if<wire::Json>(&call.payload);
  return json != nullptr && json->is_object() && !json->contains(key);
}

// The pointer returned leads into the call's own payload, so it is valid only while the call lives
// and its payload is unchanged.
base::Expected<const wire::Json*, std::string> locate_argument(const InvokeCall& call,
                                                               std::string_view command,
                                                               std::string_view key) {
  const auto* json = std::get_if<wire::Json>(&call.payload);
  // The page reads these as argument errors: the cause goes inside the invalid-args text.
  if (json == nullptr) return base::unexpected(invalid_args_text(command, key, bytes_payload_text(command, key)));
  // JSON that is not an object, such as an array, is reported as a missing key.
  const bool present = json->is_object() && json->find(key) != json->end();
  if (!present) return base::unexpected(invalid_args_text(command, key, missing_key_text(command, key)));
  const auto found = json->find(key);
  return &*found;
}

}  // namespace tabulon::commands
