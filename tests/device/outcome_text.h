// Turns any reply parser's outcome into one comparable text, so one table per device kind can hold
// every parser: "no match", "error: <fixed text>", "utf8 error at <index>", "io: <kind> <message>",
// or the value. Values are written as their codes (enumerations in declared order from 0), an axis
// reply as "<axis index>:<value>", several numbers separated by commas.
#pragma once

#include <charconv>
#include <string>
#include <string_view>
#include <type_traits>

#include <gtest/gtest.h>

#include "orvek/devices/errors.h"
#include "orvek/devices/exchange.h"
#include "orvek/devices/line_processing.h"
#include "orvek/devices/lunet_v3/replies.h"
#include "orvek/devices/lunet_v4/replies.h"
#include "orvek/devices/settings.h"
#include "orvek/devices/vornix_v3/replies.h"

namespace device_test {

inline std::string number_text(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  return std::string(buffer, end);
}

template <class T>
std::string value_text(const T& value) {
  if constexpr (std::is_enum_v<T>) {
    return std::to_string(static_cast<int>(value));
  } else if constexpr (std::is_same_v<T, char>) {
    return std::string(1, value);
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    return std::to_string(value);
  } else if constexpr (std::is_same_v<T, double>) {
    return number_text(value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return value;
  } else if constexpr (std::is_same_v<T, orvek::devices::LinearMultiplier>) {
    return number_text(value.value);
  } else if constexpr (std::is_same_v<T, orvek::devices::lunet_v4::AxisStatus>) {
    return std::to_string(value.status_ok) + "," + std::to_string(value.low_battery) + "," +
           std::to_string(value.connected);
  } else if constexpr (std::is_same_v<T, orvek::devices::lunet_v4::KeyboardDelimiterReply>) {
    return std::to_string(value.axis_index) + "/" + std::to_string(value.slot_index) + ":" + value_text(value.value);
  } else if constexpr (requires { value.axis_index; value.value; }) {
    return std::to_string(value.axis_index) + ":" + value_text(value.value);
  } else {
    return std::to_string(value.code);  // OutputMode, ScaleDirection, … : the device's own number
  }
}

inline std::string error_text(const orvek::devices::MessageParseError& error) {
  if (const auto* parse = error.parse_error()) return "error: " + std::string(parse->text);
  if (const auto* utf8 = error.utf8_error()) return "utf8 error at " + std::to_string(utf8->error.valid_up_to);
  const auto* io = error.io_error();
  return "io: " + std::string(orvek::devices::kind_name(io->kind)) + " " + io->message;
}

template <class T>
std::string outcome_text(const orvek::devices::ParseResult<T>& result) {
  if (!result) return error_text(result.error());
  if (!result->has_value()) return "no match";
  return value_text(**result);
}

template <class T, class E>
std::string outcome_text(const base::Expected<T, E>& result) {
  if (!result) return error_text(result.error());
  return value_text(*result);
}

// A parser as a table column: any reply parser to the outcome text.
using ParserColumn = std::string (*)(std::string_view);

template <auto Parser>
std::string run(std::string_view line) {
  return outcome_text(Parser(line));
}

// What one poll of a connected device of the kind whose messages are `Message` reported, as one
// text: "nothing", "error: …", "position <axis index> <metres>", "unrecognized <line>" or
// "setting #<message variant>". A poll here is fed one line, so it reports at most one result.
template <class Message>
std::string poll_text(orvek::devices::DeviceConnection& connection) {
  auto results = orvek::devices::process_device_line(connection);
  if (results.empty()) return "nothing";
  EXPECT_EQ(results.size(), 1u);
  if (!results[0]) return error_text(results[0].error());
  const auto& message = std::get<Message>(*results[0]);
  if (const auto* p = std::get_if<orvek::devices::Position>(&message)) {
    return "position " + std::to_string(p->axis_index) + " " + number_text(p->metres);
  }
  if (const auto* u = std::get_if<orvek::devices::Unrecognized>(&message)) return "unrecognized " + u->text;
  return "setting #" + std::to_string(message.index());
}

struct ParserCase {
  const char* parser;  // the parser's name, for the failure message
  ParserColumn run;
  std::string line;    // the trimmed line, as bytes
  std::string expected;
};

}  // namespace device_test

#define PARSER(fn) #fn, &device_test::run<fn>
