/*
 * Builds, for each device kind, the list of command lines that sets it to the defaults.
 * SettingList appends the kind's terminator to every line as it is added, so the tables below hold
 * bare text. Each builder first adds the lines without an axis number, then one block per axis in
 * rising order, and hands the finished vector out.
 */
#include "orvek/devices/default_settings.h"

#include <string_view>

namespace orvek::devices {
namespace {

using orvek::messages::DeviceKind;

class SettingList {
 public:
  explicit SettingList(char terminator) : terminator_(terminator) {}
  void add(std::string_view line) { strings_.push_back(std::string(line) + terminator_); }
  void add_axis(std::string_view word, int axis, std::string_view rest) {
    // add_axis("KD", 2, "1 8") stores "KD 2 1 8" followed by the terminator.
    add(std::string(word) + " " + std::to_string(axis) + " " + std::string(rest));
  }
  // Moves the vector out, so this must be the last call on a list.
  std::vector<std::string> take() { return std::move(strings_); }

 private:
  char terminator_;
  std::vector<std::string> strings_;
};

std::vector<std::string> lunet_v3_settings() {
  SettingList list('\r');
  // Spaces and the tab are part of the texts and are sent as written. The total is 6 + 8 * 3 = 30
  // lines.
  for (std::string_view line : {"O 3", "D \t", "E 1", "M 0", "T 0", "F  0"}) list.add(line);
  for (int axis = 1; axis <= 8; ++axis) {
    for (std::string_view word : {"U", "S", "G"}) list.add_axis(word, axis, "0");
  }
  return list.take();
}

std::vector<std::string> lunet_v4_settings() {
  SettingList list('\n');
  for (std::string_view line : {"E 1", "O 3", "KO 0", "D 0", "M 0", "T 0"}) list.add(line);
  for (int axis = 1; axis <= 8; ++axis) {
    list.add_axis("U", axis, "0");
    list.add_axis("S", axis, "0");
    list.add_axis("G", axis, "0");
    list.add_axis("OP", axis, "0");
    list.add_axis("LM", axis, "1.00000");
    list.add_axis("DR", axis, "3");
    list.add_axis("KD", axis, "1 8");
    list.add_axis("KD", axis, "2 0");
    list.add_axis("KD", axis, "3 0");
  }
  return list.take();
}

std::vector<std::string> vornix_v3_settings() {
  SettingList list('\n');
  for (std::string_view line : {"E 1", "O 3", "D 0", "M 0", "T 0"}) list.add(line);
  for (int axis = 1; axis <= 3; ++axis) {
    list.add_axis("U", axis, "0");
    list.add_axis("S", axis, "0");
    list.add_axis("G", axis, "0");
    list.add_axis("LM", axis, "1.00000");
    list.add_axis("DR", axis, "4");
    list.add_axis("ES", axis, "1");
  }
  return list.take();
}

}  // namespace

std::vector<std::string> default_setting_strings(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::LunetV3: return lunet_v3_settings();
    case DeviceKind::LunetV4: return lunet_v4_settings();
    case DeviceKind::VornixV3: return vornix_v3_settings();
  }
  // Reached only by a value outside the enumeration, which gets an empty list.
  return {};
}

}  // namespace orvek::devices
