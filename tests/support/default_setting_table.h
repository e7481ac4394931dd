// The setting strings autoconfigure sends to each device kind, in order, written out by hand from
// the devices' documented defaults (never from the code that makes them), without their line
// terminators: a carriage return for the receiver v3, a line feed for the other two.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "orvek/messages/device_port.h"

namespace tabulon::testing {

// One row per axis, as the tables are documented.
// clang-format off

// Then the association command switches learning on with "A 1".
inline const std::vector<std::string_view> kReceiverV3Settings{
    "O 3", "D \t", "E 1", "M 0", "T 0", "F  0",
    "U 1 0", "S 1 0", "G 1 0",
    "U 2 0", "S 2 0", "G 2 0",
    "U 3 0", "S 3 0", "G 3 0",
    "U 4 0", "S 4 0", "G 4 0",
    "U 5 0", "S 5 0", "G 5 0",
    "U 6 0", "S 6 0", "G 6 0",
    "U 7 0", "S 7 0", "G 7 0",
    "U 8 0", "S 8 0", "G 8 0",
};

inline const std::vector<std::string_view> kReceiverV4Settings{
    "E 1", "O 3", "KO 0", "D 0", "M 0", "T 0",
    "U 1 0", "S 1 0", "G 1 0", "OP 1 0", "LM 1 1.00000", "DR 1 3", "KD 1 1 8", "KD 1 2 0", "KD 1 3 0",
    "U 2 0", "S 2 0", "G 2 0", "OP 2 0", "LM 2 1.00000", "DR 2 3", "KD 2 1 8", "KD 2 2 0", "KD 2 3 0",
    "U 3 0", "S 3 0", "G 3 0", "OP 3 0", "LM 3 1.00000", "DR 3 3", "KD 3 1 8", "KD 3 2 0", "KD 3 3 0",
    "U 4 0", "S 4 0", "G 4 0", "OP 4 0", "LM 4 1.00000", "DR 4 3", "KD 4 1 8", "KD 4 2 0", "KD 4 3 0",
    "U 5 0", "S 5 0", "G 5 0", "OP 5 0", "LM 5 1.00000", "DR 5 3", "KD 5 1 8", "KD 5 2 0", "KD 5 3 0",
    "U 6 0", "S 6 0", "G 6 0", "OP 6 0", "LM 6 1.00000", "DR 6 3", "KD 6 1 8", "KD 6 2 0", "KD 6 3 0",
    "U 7 0", "S 7 0", "G 7 0", "OP 7 0", "LM 7 1.00000", "DR 7 3", "KD 7 1 8", "KD 7 2 0", "KD 7 3 0",
    "U 8 0", "S 8 0", "G 8 0", "OP 8 0", "LM 8 1.00000", "DR 8 3", "KD 8 1 8", "KD 8 2 0", "KD 8 3 0",
};

inline const std::vector<std::string_view> kMultiplexerV3Settings{
    "E 1", "O 3", "D 0", "M 0", "T 0",
    "U 1 0", "S 1 0", "G 1 0", "LM 1 1.00000", "DR 1 4", "ES 1 1",
    "U 2 0", "S 2 0", "G 2 0", "LM 2 1.00000", "DR 2 4", "ES 2 1",
    "U 3 0", "S 3 0", "G 3 0", "LM 3 1.00000", "DR 3 4", "ES 3 1",
};
// clang-format on

// The documented strings of `kind` with its terminator.
inline std::vector<std::string> documented_setting_strings(orvek::messages::DeviceKind kind) {
  using orvek::messages::DeviceKind;
  const bool receiver_v3 = kind == DeviceKind::LunetV3;
  const auto& table = receiver_v3                   ? kReceiverV3Settings
                      : kind == DeviceKind::LunetV4 ? kReceiverV4Settings
                                                    : kMultiplexerV3Settings;
  std::vector<std::string> strings;
  for (const std::string_view setting : table) strings.push_back(std::string(setting) + (receiver_v3 ? '\r' : '\n'));
  return strings;
}

}  // namespace tabulon::testing
