/*
 * Answers text commands in the manner of three device kinds and lays out position lines from the
 * same settings those commands change. make_protocol picks the class; its answer() splits the
 * command, tries the words that concern the whole device, then looks up the axis named by the
 * first argument. The result is the reply lines, or an empty vector when the word is unknown or an
 * argument is refused. Codes are range-checked before they are stored, and many stored codes index
 * the text tables directly, so a table and the limit in its command must change together.
 */
#include "device_sim/protocols.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace device_sim {
namespace {

// Code 0 means "on" in the E and M commands, which is why they store `v == 0` and why the replies
// pick entry 0 for true.
constexpr std::array<std::string_view, 2> kOnOff = {"on", "off"};
constexpr std::array<std::string_view, 3> kDelimiters = {"<tab>", "<space>", ","};
// Entry i holds the bytes sent for the name at entry i of kDelimiters. The stored code indexes
// both arrays, so they must keep the same order and length.
constexpr std::array<std::string_view, 3> kDelimiterBytes = {"\t", " ", ","};
constexpr std::array<std::string_view, 6> kTerminators = {"<CR/LF>", "<CR>", "<LF/CR>", "<CR/CR>", ";", "*"};
// Runs parallel to kTerminators in the same way: after "T 2" the reply names <LF/CR> and position
// lines end with "\n\r".
constexpr std::array<std::string_view, 6> kTerminatorBytes = {"\r\n", "\r", "\n\r", "\r\r", ";", "*"};
// Code 0 is "Enabled", so "G 1 0" turns the long scale of axis 1 on and "G 1 1" turns it off.
constexpr std::array<std::string_view, 2> kEnabled = {"Enabled", "Disabled"};

// A command split at blanks: the word and its arguments.
struct Command {
  // Both members are views into the text given to split_command, so a Command must not outlive
  // that text.
  std::string_view word;
  std::vector<std::string_view> args;
};

// Empty parts are skipped, so leading, trailing and doubled blanks do not count: "U  2 1" gives
// the word "U" and the arguments "2" and "1". Empty text gives an empty word, which matches no
// command. Only the blank separates; a tab stays inside its part.
Command split_command(std::string_view text) {
  Command command;
  std::size_t start = 0;
  bool first = true;
  // With "r 1" the parts start at 0 and 2, then start becomes 4, past the size of 3, and the loop
  // ends. A start equal to the size, as after a trailing blank, is still a valid argument for
  // substr and yields an empty part.
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(start, end - start);
    if (!part.empty()) {
      if (first) {
        command.word = part;
        first = false;
      } else {
        command.args.push_back(part);
      }
    }
    start = end + 1;
  }
  return command;
}

// The whole text must be one decimal number: "3x", "+3", an empty text and a value too large for
// int all give nullopt. A minus sign is read, so callers check the lower limit themselves.
std::optional<int> to_int(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Takes the whole text or nothing, like to_int. from_chars also reads "inf" and "nan", so the
// caller's range check has to refuse those.
std::optional<double> to_double(std::string_view text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Rounds to exactly `decimals` places, keeping trailing zeros: 0.5 with 5 decimals is "0.50000".
// snprintf would cut a text longer than 63 characters rather than overrun the buffer.
std::string fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// The shared shape of the three kinds' command handling: argument checks and the axis lookup.
class Common : public Protocol {
 protected:
  using Protocol::Protocol;

  // The axis of a "word n …" command, if n is in range.
  AxisState* axis_arg(const Command& c, std::size_t at = 0) {
    // Numbers in commands count from 1 while the vector counts from 0: "r 1" yields element 0.
    // Zero, negative and too large numbers give nullptr. The pointer refers into settings.axes and
    // is valid only while that vector is not resized.
    if (c.args.size() <= at) return nullptr;
    const auto n = to_int(c.args[at]);
    if (!n || *n < 1 || static_cast<std::size_t>(*n) > settings.axes.size()) return nullptr;
    return &settings.axes[static_cast<std::size_t>(*n - 1)];
  }
  // Recovers the number from the element's address, so `axis` must be a reference into
  // settings.axes itself; a copy of an AxisState would give a meaningless result.
  std::size_t axis_number(const AxisState& axis) const {
    return static_cast<std::size_t>(&axis - settings.axes.data()) + 1;
  }
  // The value argument of a set command, if it is a whole number from 0 to max.
  static std::optional<int> code_arg(const Command& c, std::size_t at, int max) {
    // Missing, malformed and out-of-range arguments look alike to the caller, which then sends no
    // reply. Arguments after the one at `at` are ignored.
    if (c.args.size() <= at) return std::nullopt;
    const auto value = to_int(c.args[at]);
    if (!value || *value < 0 || *value > max) return std::nullopt;
    return value;
  }

  // value [units] axis, joined by `separator`, optionally behind a record marker; `value_text`
  // stands in for the axis's number when given.
  std::string layout(std::size_t axis, bool with_units, std::string_view separator,
                     std::optional<std::string_view> value_text = std::nullopt) const {
    const AxisState& a = settings.axes[axis];
    // Only code 1 converts to inches. Code 2, which the Lunet kinds accept, takes the millimetre
    // path and is labelled MM.
    const bool inches = a.units == 1;
    const double value = inches ? a.position_mm / 25.4 : a.position_mm;
    std::string text;
    if (settings.record_marker) text += std::string("*") + std::string(separator);
    // Inches get five decimals and millimetres four. For the first axis at 25.4 mm, set to inches,
    // with a comma, the record marker, units and "\r\n", the line is "*,1.00000,IN,1\r\n". Only
    // the number is replaced by `value_text`; the marker, units, axis and terminator stay as they
    // would be.
    text += value_text ? std::string(*value_text) : fixed(value, inches ? 5 : 4);
    if (with_units) text += std::string(separator) + (inches ? "IN" : "MM");
    text += std::string(separator) + std::to_string(axis + 1);
    return text + std::string(kTerminatorBytes[static_cast<std::size_t>(settings.terminator)]);
  }

  // For replies that are a sentence. Position lines do not pass through here, because layout has
  // already closed them with the selected terminator.
  std::vector<std::string> one(std::string text) const { return {line(std::move(text))}; }
};

// Words are case-sensitive: a lower-case word asks for a setting and its upper-case form changes
// it. This kind has three axes.
class Vornix final : public Common {
 public:
  explicit Vornix(std::string firmware) : Common(Kind::VornixV3, std::move(firmware), 3, "\n") {}

  std::vector<std::string> answer(std::string_view text) override {
    const Command c = split_command(text);
    const std::string_view w = c.word;
    DeviceSettings& s = settings;
    if (w == "v") return one("Vornix 3 " + firmware_);
    if (w == "e") return one(echo(false));
    if (w == "o") return one(output(false));
    if (w == "d") return one(delimiter(false));
    if (w == "m") return one(marker(false));
    if (w == "t") return one(terminator(false));
    if (w == "stat") return one("Axis Status: " + std::to_string(s.mux_status));
    // The lambda stores the value first and builds the reply afterwards, so the reply shows the
    // new state. It runs only once the argument has passed the range check: "E 0" turns echo on,
    // while "E 2" changes nothing and gets no reply.
    if (w == "E") return set(c, 1, [&](int v) { s.echo = v == 0; return echo(true); });
    if (w == "O") return set(c, 3, [&](int v) { s.output_mode = v; return output(true); });
    if (w == "D") return set(c, 2, [&](int v) { s.delimiter = v; return delimiter(true); });
    if (w == "M") return set(c, 1, [&](int v) { s.record_marker = v == 0; return marker(true); });
    if (w == "T") return set(c, 5, [&](int v) { s.terminator = v; return terminator(true); });

    // From here on every word needs an axis as its first argument. The words above must be tested
    // first, since "O 0" would otherwise fail here for having no axis 0.
    AxisState* a = axis_arg(c);
    if (a == nullptr) return {};
    // axis_number counts from 1 and position_line from 0, hence the subtraction.
    if (w == "r") return {position_line(axis_number(*a) - 1)};
    if (w == "u") return one(units(*a));
    if (w == "s") return one(direction(*a));
    if (w == "g") return one(long_scale(*a));
    if (w == "lm") return one(multiplier(*a, false));
    if (w == "dr") return one(resolution(*a));
    if (w == "es") return one(sensitivity(*a));
    // The trailing 1 is the position of the value, because argument 0 is the axis: "U 2 1" sets
    // axis 2 to inches.
    if (w == "U") return set(c, 1, [&](int v) { a->units = v; return units(*a); }, 1);
    if (w == "S") return set(c, 1, [&](int v) { a->scale_direction = v; return direction(*a); }, 1);
    if (w == "G") return set(c, 1, [&](int v) { a->long_scale = v; return long_scale(*a); }, 1);
    if (w == "DR") return set(c, 4, [&](int v) { a->display_resolution = v; return resolution(*a); }, 1);
    if (w == "ES") return set(c, 3, [&](int v) { a->encoder_sensitivity = v; return sensitivity(*a); }, 1);
    if (w == "LM" && c.args.size() > 1) {
      const auto value = to_double(c.args[1]);
      // Both limits are excluded, so 0.1 and 5.0 themselves are refused. The test is written as a
      // negated "inside the range" so that NaN, for which each comparison is false, is refused
      // too.
      if (!value || !(*value > 0.1 && *value < 5.0)) return {};
      a->linear_multiplier = *value;
      return one(multiplier(*a, true));
    }
    return {};
  }

  std::string position_line(std::size_t axis) const override { return line_of(axis, std::nullopt); }
  std::string position_line_with_value(std::size_t axis, std::string_view value) const override {
    return line_of(axis, value);
  }

 private:
  std::string line_of(std::size_t axis, std::optional<std::string_view> value) const {
    // This kind adds the units in each output mode but 0.
    return layout(axis, settings.output_mode != 0, kDelimiterBytes[static_cast<std::size_t>(settings.delimiter)],
                  value);
  }
  // The value's position comes last here and defaults to 0, whereas the Lunet classes take it
  // before `max`. Keep this in mind when moving a command line from one class to another.
  template <class Apply>
  std::vector<std::string> set(const Command& c, int max, Apply&& apply, std::size_t at = 0) {
    const auto value = code_arg(c, at, max);
    if (!value) return {};
    return one(apply(*value));
  }
  // The reply builders read the value back from settings; `changed` selects only the wording,
  // between the answer to a question and the confirmation of a change.
  std::string echo(bool changed) const {
    return std::string(changed ? "Echo Mode now set to " : "Echo Mode = ") + std::string(kOnOff[settings.echo ? 0 : 1]) + ".";
  }
  std::string output(bool changed) const {
    return std::string(changed ? "Output Mode now set to " : "Output Mode = ") + std::to_string(settings.output_mode) + ".";
  }
  std::string delimiter(bool changed) const {
    return std::string(changed ? "Delimiter now set to " : "Delimiter = ") +
           std::string(kDelimiters[static_cast<std::size_t>(settings.delimiter)]) + ".";
  }
  std::string marker(bool changed) const {
    return std::string(changed ? "Serial Record Marker is now " : "Serial Record Marker is ") +
           std::string(kOnOff[settings.record_marker ? 0 : 1]) + ".";
  }
  std::string terminator(bool changed) const {
    return std::string(changed ? "Terminator now set to " : "Terminator = ") +
           std::string(kTerminators[static_cast<std::size_t>(settings.terminator)]) + ".";
  }
  std::string prefix(const AxisState& a) const { return "Axis " + std::to_string(axis_number(a)); }
  // No `changed` flag here: asking with "u" and setting with "U" give the same sentence, and the
  // same holds for the other per-axis texts without the flag.
  std::string units(const AxisState& a) const {
    return prefix(a) + " reports position " + (a.units == 1 ? "in Inches" : "in MM");
  }
  std::string direction(const AxisState& a) const {
    return "Scale direction for axis " + std::to_string(axis_number(a)) + " is " + std::to_string(a.scale_direction) + ".";
  }
  std::string long_scale(const AxisState& a) const {
    return "Long ABS scale operation for axis " + std::to_string(axis_number(a)) + " is " +
           std::string(kEnabled[static_cast<std::size_t>(a.long_scale)]) + ".";
  }
  std::string multiplier(const AxisState& a, bool changed) const {
    return prefix(a) + (changed ? " linear multiplier value now " : " linear multiplier value is ") +
           fixed(a.linear_multiplier, 5) + ".";
  }
  std::string resolution(const AxisState& a) const {
    return prefix(a) + " Resolution is " + std::to_string(a.display_resolution) + ".";
  }
  std::string sensitivity(const AxisState& a) const {
    return prefix(a) + " Sensitivity is " + std::to_string(a.encoder_sensitivity) + ".";
  }
};

// Has eight axes, and adds the keyboard output, keyboard delimiter and output port commands to
// much the same set as Vornix. Some reply texts differ in wording, so they are kept per class.
class LunetV4 final : public Common {
 public:
  explicit LunetV4(std::string firmware) : Common(Kind::LunetV4, std::move(firmware), 8, "\n") {}

  std::vector<std::string> answer(std::string_view text) override {
    const Command c = split_command(text);
    const std::string_view w = c.word;
    DeviceSettings& s = settings;
    if (w == "v") return one("Teravane RF Receiver " + firmware_);
    if (w == "e") return one(echo(false));
    if (w == "o") return one(output(false));
    if (w == "ko") return one(keyboard_output(false));
    if (w == "d") return one(delimiter(false));
    if (w == "m") return one(marker(false));
    if (w == "t") return one(terminator(false));
    if (w == "stat") {
      // With answers_status off, the question is met with silence, just like an unknown word.
      if (!s.answers_status) return {};
      char status[32];
      // Each value is printed in hexadecimal with at least two digits: 0, 10 and 255 give "Axis
      // Status: 00 0A FF".
      std::snprintf(status, sizeof status, "Axis Status: %02X %02X %02X", s.status[0], s.status[1], s.status[2]);
      return one(status);
    }
    if (w == "E") return set(c, 0, 1, [&](int v) { s.echo = v == 0; return echo(true); });
    if (w == "O") return set(c, 0, 3, [&](int v) { s.output_mode = v; return output(true); });
    if (w == "KO") return set(c, 0, 3, [&](int v) { s.keyboard_output = v; return keyboard_output(true); });
    if (w == "D") return set(c, 0, 2, [&](int v) { s.delimiter = v; return delimiter(true); });
    if (w == "M") return set(c, 0, 1, [&](int v) { s.record_marker = v == 0; return marker(true); });
    if (w == "T") return set(c, 0, 5, [&](int v) { s.terminator = v; return terminator(true); });

    AxisState* a = axis_arg(c);
    if (a == nullptr) return {};
    if (w == "r") return {position_line(axis_number(*a) - 1)};
    if (w == "u") return one(units(*a));
    if (w == "s") return one(direction(*a));
    if (w == "g") return one(long_scale(*a));
    if (w == "op") return one(ports(*a));
    if (w == "lm") return one(multiplier(*a, false));
    if (w == "dr") return one(resolution(*a));
    // Asking and setting share the slot check and the reply. "KD 2 1 8" stores 8 in slot 1 of axis
    // 2 and answers "Axis 2 Keyboard Delimiter 1 is now: <ENTER>."
    if (w == "kd" || w == "KD") {
      const auto slot = code_arg(c, 1, 3);
      // Slots count from 1 to 3, but code_arg also lets 0 through. Without this test, slot 0 would
      // turn into index -1 below.
      if (!slot || *slot == 0) return {};
      if (w == "KD") {
        const auto value = code_arg(c, 2, 8);
        // The value is checked before the slot is written, so a refused command leaves the old
        // delimiter in place.
        if (!value) return {};
        a->keyboard_delimiters[static_cast<std::size_t>(*slot - 1)] = *value;
      }
      return one(keyboard_delimiter(*a, *slot, w == "KD"));
    }
    // The numbers are the value's position and its largest code, in that order. Units go up to 2
    // here, matching the three entries of kUnits.
    if (w == "U") return set(c, 1, 2, [&](int v) { a->units = v; return units(*a); });
    if (w == "S") return set(c, 1, 1, [&](int v) { a->scale_direction = v; return direction(*a); });
    if (w == "G") return set(c, 1, 1, [&](int v) { a->long_scale = v; return long_scale(*a); });
    if (w == "OP") return set(c, 1, 2, [&](int v) { a->output_ports = v; return ports(*a); });
    if (w == "DR") return set(c, 1, 4, [&](int v) { a->display_resolution = v; return resolution(*a); });
    if (w == "LM" && c.args.size() > 1) {
      const auto value = to_double(c.args[1]);
      if (!value || !(*value > 0.1 && *value < 5.0)) return {};
      a->linear_multiplier = *value;
      return one(multiplier(*a, true));
    }
    return {};
  }

  std::string position_line(std::size_t axis) const override { return line_of(axis, std::nullopt); }
  std::string position_line_with_value(std::size_t axis, std::string_view value) const override {
    return line_of(axis, value);
  }

 private:
  std::string line_of(std::size_t axis, std::optional<std::string_view> value) const {
    // Units appear only from output mode 3 up, which is also the highest mode the "O" command
    // accepts.
    return layout(axis, settings.output_mode >= 3, kDelimiterBytes[static_cast<std::size_t>(settings.delimiter)],
                  value);
  }
  template <class Apply>
  std::vector<std::string> set(const Command& c, std::size_t at, int max, Apply&& apply) {
    const auto value = code_arg(c, at, max);
    if (!value) return {};
    return one(apply(*value));
  }
  std::string echo(bool changed) const {
    return std::string(changed ? "Echo Mode now set to " : "Echo Mode = ") + std::string(kOnOff[settings.echo ? 0 : 1]) + ".";
  }
  std::string output(bool changed) const {
    return std::string(changed ? "Output Mode now set to " : "Output Mode = ") + std::to_string(settings.output_mode) + ".";
  }
  std::string keyboard_output(bool changed) const {
    return std::string(changed ? "Keyboard output mode is now " : "Keyboard output mode is ") +
           std::to_string(settings.keyboard_output) + ".";
  }
  std::string delimiter(bool changed) const {
    return std::string(changed ? "Delimiter now set to " : "Delimiter = ") +
           std::string(kDelimiters[static_cast<std::size_t>(settings.delimiter)]) + ".";
  }
  std::string marker(bool changed) const {
    return std::string(changed ? "Serial Record Marker is now " : "Serial Record Marker is ") +
           std::string(kOnOff[settings.record_marker ? 0 : 1]) + ".";
  }
  std::string terminator(bool changed) const {
    return std::string(changed ? "Terminator now set to " : "Terminator = ") +
           std::string(kTerminators[static_cast<std::size_t>(settings.terminator)]) + ".";
  }
  std::string prefix(const AxisState& a) const { return "Axis " + std::to_string(axis_number(a)); }
  std::string units(const AxisState& a) const {
    static constexpr std::array<std::string_view, 3> kUnits = {"in MM", "in Inches", "by DRO defined"};
    return prefix(a) + " reports position " + std::string(kUnits[static_cast<std::size_t>(a.units)]);
  }
  std::string direction(const AxisState& a) const {
    return "Scale direction for axis " + std::to_string(axis_number(a)) + " is " + std::to_string(a.scale_direction) + ".";
  }
  std::string long_scale(const AxisState& a) const {
    return "Long scale operation for axis " + std::to_string(axis_number(a)) + " is " +
           std::string(kEnabled[static_cast<std::size_t>(a.long_scale)]) + ".";
  }
  // The full stop belongs to the table entries, so none is added here; keyboard_delimiter does the
  // same with kKeys.
  std::string ports(const AxisState& a) const {
    static constexpr std::array<std::string_view, 3> kPorts = {"Serial and Keyboard.", "Serial Only.", "Keyboard Only."};
    return prefix(a) + " output port is: " + std::string(kPorts[static_cast<std::size_t>(a.output_ports)]);
  }
  std::string multiplier(const AxisState& a, bool changed) const {
    return prefix(a) + (changed ? " linear multiplier value now " : " linear multiplier value is ") +
           fixed(a.linear_multiplier, 5) + ".";
  }
  std::string resolution(const AxisState& a) const {
    return prefix(a) + " Resolution is " + std::to_string(a.display_resolution) + ".";
  }
  std::string keyboard_delimiter(const AxisState& a, int slot, bool changed) const {
    // Nine entries for the codes 0 to 8 that "KD" accepts. The code is used as an index unchecked,
    // so raising that limit needs a new entry here.
    static constexpr std::array<std::string_view, 9> kKeys = {
        "No delimiter.", "<TAB>.", "<SPACE>.", ",.", "<ARROW_RIGHT>.", "<ARROW_LEFT>.", "<ARROW_UP>.", "<ARROW_DOWN>.",
        "<ENTER>."};
    const std::string value(kKeys[static_cast<std::size_t>(a.keyboard_delimiters[static_cast<std::size_t>(slot - 1)])]);
    const std::string n = std::to_string(axis_number(a));
    if (changed) return "Axis " + n + " Keyboard Delimiter " + std::to_string(slot) + " is now: " + value;
    return "Keyboard Delimiter for axis " + n + ", index: " + std::to_string(slot) + " is " + value;
  }
};

class LunetV3 final : public Common {
 public:
  explicit LunetV3(std::string firmware) : Common(Kind::LunetV3, std::move(firmware), 8, "\r") {
    // Set in the body because settings belongs to the base class, which is constructed first. Mode
    // 4 is one of the two that show units, so a fresh device sends them.
    settings.output_mode = 4;
  }

  std::vector<std::string> answer(std::string_view text) override {
    const Command c = split_command(text);
    const std::string_view w = c.word;
    DeviceSettings& s = settings;
    if (w == "v") return one("Teravane RF Receiver " + firmware_);
    if (w == "o") return one(output(false));
    if (w == "d") return one(delimiter(false));
    if (w == "e") return one(echo(false));
    if (w == "m") return one(marker(false));
    if (w == "t") return one(terminator(false));
    if (w == "f") return one(channel(false));
    if (w == "a") return one(association());
    // Gives one line per axis, in axis order, including axes whose transmitter type is 0. It is
    // the one command here that answers with more than one line.
    if (w == "l") {
      std::vector<std::string> lines;
      for (std::size_t axis = 0; axis < s.axes.size(); ++axis) lines.push_back(transmitter_line(axis));
      return lines;
    }
    if (w == "O") return set(c, 0, 4, [&](int v) { s.output_mode = v; return output(true); });
    if (w == "E") return set(c, 0, 1, [&](int v) { s.echo = v == 0; return echo(true); });
    if (w == "M") return set(c, 0, 1, [&](int v) { s.record_marker = v == 0; return marker(true); });
    if (w == "T") return set(c, 0, 5, [&](int v) { s.terminator = v; return terminator(true); });
    if (w == "F") return set(c, 0, 15, [&](int v) { s.rf_channel = v; return channel(true); });
    // Unlike "E" and "M", code 1 means on here: "A 1" enables learning.
    if (w == "A") return set(c, 0, 1, [&](int v) { s.learning = v == 1; return association(); });
    // Works on the raw text because split_command drops blanks and could not deliver a blank as
    // the value. The character at index 2 is taken, so "D ;" selects the semicolon.
    if (w == "D") {
      // The delimiter is one character; "D" alone with a blank after it sets the blank.
      const std::string_view value = text.size() > 2 ? text.substr(2, 1) : std::string_view{};
      if (value.empty()) return {};
      s.delimiter_char = value[0];
      return one(delimiter(true));
    }

    AxisState* a = axis_arg(c);
    if (a == nullptr) return {};
    const std::size_t axis = axis_number(*a) - 1;
    if (w == "r") {
      // Checked before position_line, which returns an empty string for such an axis; the question
      // is thus answered with a sentence instead of an empty line.
      if (a->transmitter_type == 0) return one("No transmitter associated with ID.");
      return {position_line(axis)};
    }
    if (w == "u") return one(units(*a));
    if (w == "s") return one(direction(*a));
    if (w == "g") return one(long_scale(*a));
    if (w == "U") return set(c, 1, 2, [&](int v) { a->units = v; return units(*a); });
    if (w == "S") return set(c, 1, 1, [&](int v) { a->scale_direction = v; return direction(*a); });
    if (w == "G") return set(c, 1, 1, [&](int v) { a->long_scale = v; return long_scale(*a); });
    return {};
  }

  std::string position_line(std::size_t axis) const override { return line_of(axis, std::nullopt); }
  std::string position_line_with_value(std::size_t axis, std::string_view value) const override {
    return line_of(axis, value);
  }

  std::string transmitter_line(std::size_t axis) const override {
    // Indexed by transmitter_type, which must therefore stay within 0 to 2. Type 0 is the one that
    // position lines treat as having no transmitter.
    static constexpr std::array<std::string_view, 3> kTypes = {"unprogrammed", "Encoder Type: 1", "SPC Type"};
    return line("Axis " + std::to_string(axis + 1) + " " +
                std::string(kTypes[static_cast<std::size_t>(settings.axes[axis].transmitter_type)]));
  }

 private:
  std::string line_of(std::size_t axis, std::optional<std::string_view> value) const {
    // An axis without a transmitter has no position line at all, so callers of position_line and
    // position_line_with_value must expect an empty string without even a terminator.
    if (settings.axes[axis].transmitter_type == 0) return {};
    const int mode = settings.output_mode;
    // Modes 3 and 4 carry the units. The separator is a one-character view of the stored delimiter
    // itself, since this kind accepts a free character instead of a code into kDelimiterBytes;
    // layout copies it into the line.
    return layout(axis, mode == 3 || mode == 4, std::string_view(&settings.delimiter_char, 1), value);
  }
  template <class Apply>
  std::vector<std::string> set(const Command& c, std::size_t at, int max, Apply&& apply) {
    const auto value = code_arg(c, at, max);
    if (!value) return {};
    return one(apply(*value));
  }
  // The replies of this kind mostly end without the full stop that LunetV4 uses; the channel,
  // association and units texts do have one. Merging the builders of the two classes would change
  // what is sent.
  std::string output(bool changed) const {
    return std::string(changed ? "Output Mode now set to " : "Output Mode = ") + std::to_string(settings.output_mode);
  }
  std::string delimiter(bool changed) const {
    const char d = settings.delimiter_char;
    // Blank and tab are shown by name because they would be invisible in the reply; another
    // character, such as a comma, is shown as it is.
    const std::string value = d == ' ' ? "<space>" : d == '\t' ? "<tab>" : std::string(1, d);
    return std::string(changed ? "Delimiter now set to " : "Delimiter = ") + value;
  }
  std::string echo(bool changed) const {
    return std::string(changed ? "Echo Mode now set to " : "Echo Mode = ") + std::string(kOnOff[settings.echo ? 0 : 1]);
  }
  std::string marker(bool changed) const {
    return std::string(changed ? "Marker Mode now set to " : "Marker Mode = ") +
           std::string(kOnOff[settings.record_marker ? 0 : 1]);
  }
  std::string terminator(bool changed) const {
    return std::string(changed ? "Terminator now set to " : "Terminator = ") +
           std::string(kTerminators[static_cast<std::size_t>(settings.terminator)]);
  }
  std::string channel(bool changed) const {
    return std::string(changed ? "New RF channel being set to " : "RF channel selection is ") +
           std::to_string(settings.rf_channel) + ".";
  }
  std::string association() const {
    return std::string("Associate Transmitters (Learning) is ") + (settings.learning ? "enabled." : "disabled.");
  }
  std::string units(const AxisState& a) const {
    static constexpr std::array<std::string_view, 3> kUnits = {"MM.", "Inches.", "DRO defined units."};
    return "Axis " + std::to_string(axis_number(a)) + " reports position in " +
           std::string(kUnits[static_cast<std::size_t>(a.units)]);
  }
  std::string direction(const AxisState& a) const {
    return "Scale direction for axis " + std::to_string(axis_number(a)) + " is " + std::to_string(a.scale_direction);
  }
  std::string long_scale(const AxisState& a) const {
    return "Long scale operation for axis " + std::to_string(axis_number(a)) + " is " +
           std::string(kEnabled[static_cast<std::size_t>(a.long_scale)]);
  }
};

}  // namespace

// The axis count is fixed here for each kind. The derived classes hand out pointers into this
// vector while answering, so it must not be resized during a command.
Protocol::Protocol(Kind kind, std::string firmware, std::size_t axes, std::string reply_end)
    : firmware_(std::move(firmware)), kind_(kind), reply_end_(std::move(reply_end)) {
  settings.axes.resize(axes);
}

std::string_view kind_option(Kind kind) {
  switch (kind) {
    case Kind::VornixV3: return "vornix-v3";
    case Kind::LunetV3: return "lunet-v3";
    case Kind::LunetV4: return "lunet-v4";
  }
  // Reached only for a value outside the enumerators.
  return "vornix-v3";
}

std::optional<Kind> kind_from_option(std::string_view text) {
  // Compares against kind_option so that each spelling exists once. A new kind must be added to
  // this list as well as to the switch, or its text will not be recognised.
  for (Kind kind : {Kind::VornixV3, Kind::LunetV3, Kind::LunetV4}) {
    if (kind_option(kind) == text) return kind;
  }
  return std::nullopt;
}

// Returns nullptr only for a value outside the enumerators; a kind that came from kind_from_option
// yields an object, owned by the caller.
std::unique_ptr<Protocol> make_protocol(Kind kind, std::string firmware) {
  switch (kind) {
    case Kind::VornixV3: return std::make_unique<Vornix>(std::move(firmware));
    case Kind::LunetV3: return std::make_unique<LunetV3>(std::move(firmware));
    case Kind::LunetV4: return std::make_unique<LunetV4>(std::move(firmware));
  }
  return nullptr;
}

}  // namespace device_sim
