// Reading a command's page-sent arguments: each one from the payload object under the camelCase
// form of its declared name, with the reader of its type, and the texts with which the page is
// refused before any body runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "commands/channel.h"
#include "commands/invoke_call.h"
#include "orvek/corrections/linear.h"
#include "wire/codec.h"

namespace tabulon::commands {

// Refusals before a body runs.
std::string command_not_found_text(std::string_view command);
std::string missing_key_text(std::string_view command, std::string_view key);
std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason);
std::string bytes_payload_text(std::string_view command, std::string_view key);
// A managed object the command names is not registered yet.
std::string state_not_managed_text(std::string_view command, std::string_view field);

// A grid index: an unsigned machine word, "usize" to the decoder.
struct GridIndex {
  std::size_t value = 0;
  friend bool operator==(GridIndex, GridIndex) = default;
};

// A length the page sends in millimetres, held in metres (× 0.001).
struct LengthArgument {
  double metres = 0.0;
};

// How one argument type is read. The codec's reader serves every type that has one; the types
// below need the call (channels) or are declared differently from their C++ type.
template <class T>
struct ArgumentReader {
  static wire::ReadResult<T> read(const wire::Json& value, const InvokeCall&) {
    using wire::read_json;
    return read_json(value, wire::Tag<T>{});
  }
};

template <>
struct ArgumentReader<float> {
  static wire::ReadResult<float> read(const wire::Json& value, const InvokeCall&) { return wire::read_f32(value); }
};

template <>
struct ArgumentReader<GridIndex> {
  static wire::ReadResult<GridIndex> read(const wire::Json& value, const InvokeCall&);
};

template <>
struct ArgumentReader<LengthArgument> {
  static wire::ReadResult<LengthArgument> read(const wire::Json& value, const InvokeCall&);
};

// An axis's linear correction as the page sends it, refused when its scale is not one an axis may
// be given (model/linear_scale.h): the page hears it as a malformed argument, before any lock.
template <>
struct ArgumentReader<orvek::corrections::linear::LinearAxisConfiguration> {
  static wire::ReadResult<orvek::corrections::linear::LinearAxisConfiguration> read(const wire::Json& value,
                                                                                    const InvokeCall&);
};

template <class T>
struct ArgumentReader<Channel<T>> {
  static wire::ReadResult<Channel<T>> read(const wire::Json& value, const InvokeCall& call) {
    return read_channel_id(value).transform([&](std::uint32_t id) { return Channel<T>(id, call.channels); });
  }
};

wire::types::TypeExpr describe(wire::types::TypeCollection&, wire::Tag<GridIndex>);
wire::types::TypeExpr describe(wire::types::TypeCollection&, wire::Tag<LengthArgument>);

// Where an argument's value is: the JSON under its key, or the refusal text when there is none.
base::Expected<const wire::Json*, std::string> locate_argument(const InvokeCall& call,
                                                               std::string_view command,
                                                               std::string_view key);

template <class T>
inline constexpr bool kIsOptionalArgument = false;
template <class T>
inline constexpr bool kIsOptionalArgument<std::optional<T>> = true;

// Whether the payload is an object without `key`. An optional argument missing that way counts as
// null (the camera index, the selected vector); every other missing argument is refused.
bool object_lacks_key(const InvokeCall& call, std::string_view key);

// The argument declared as `name` (snake_case), or the refusal text for the page.
template <class T>
base::Expected<T, std::string> decode_argument(const InvokeCall& call, std::string_view command,
                                               std::string_view name) {
  const std::string key = wire::types::camel_case(name);
  if constexpr (kIsOptionalArgument<T>) {
    if (object_lacks_key(call, key)) return T{};
  }
  return locate_argument(call, command, key).and_then([&](const wire::Json* value) {
    return ArgumentReader<T>::read(*value, call).transform_error(
        [&](const std::string& reason) { return invalid_args_text(command, key, reason); });
  });
}

}  // namespace tabulon::commands
