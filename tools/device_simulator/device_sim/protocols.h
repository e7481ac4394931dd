// What a simulated device says: the settings of one multiplexer v3, receiver v3 or receiver v4, the
// reply lines to each command of its command set, and its position lines. Pure text in, text out;
// the pseudo-terminal around it lives in simulated_device.h.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace device_sim {

enum class Kind { VornixV3, LunetV3, LunetV4 };

// "vornix-v3", "lunet-v3", "lunet-v4".
std::string_view kind_option(Kind kind);
std::optional<Kind> kind_from_option(std::string_view text);

// Codes as the devices number them (see the command sets): units 0 mm, 1 inches, 2 DRO; long scale
// 0 enabled, 1 disabled; transmitter type 0 unprogrammed, 1 encoder, 2 SPC.
struct AxisState {
  double position_mm = 0.0;
  int units = 0;
  int scale_direction = 0;
  int long_scale = 1;
  double linear_multiplier = 1.0;
  int display_resolution = 2;
  int encoder_sensitivity = 1;       // multiplexer
  int output_ports = 1;              // receiver v4
  std::array<int, 3> keyboard_delimiters{1, 1, 8};  // receiver v4: TAB, TAB, ENTER
  int transmitter_type = 1;          // receiver v3
};

struct DeviceSettings {
  bool echo = false;
  int output_mode = 3;        // receivers: value, units, axis; the multiplexer: with units too
  int keyboard_output = 0;    // receiver v4
  int delimiter = 2;          // multiplexer and receiver v4: 0 tab, 1 space, 2 comma
  char delimiter_char = ',';  // receiver v3
  bool record_marker = false;
  int terminator = 0;         // 0 CR/LF, 1 CR, 2 LF/CR, 3 CR/CR, 4 ";", 5 "*": ends position lines
  int rf_channel = 3;         // receiver v3
  bool learning = false;      // receiver v3 association
  int mux_status = 0;         // multiplexer: one digit
  std::array<int, 3> status{1, 0, 1};  // receiver v4: OK, low battery, connected
  bool answers_status = true;          // receiver v4: whether "stat" gets a reply
  std::vector<AxisState> axes;
};

class Protocol {
 public:
  virtual ~Protocol() = default;

  // The reply lines (each with its line end) to one command, its terminator removed. Commands the
  // device does not know, or with values out of range, get no reply.
  virtual std::vector<std::string> answer(std::string_view command) = 0;
  // The position line of one axis in the current output mode, delimiter and record marker, ended
  // by the terminator setting; empty when the axis sends none (an unprogrammed transmitter).
  virtual std::string position_line(std::size_t axis) const = 0;
  // The same line with `value` where the number stands, as a device sending a broken number would.
  virtual std::string position_line_with_value(std::size_t axis, std::string_view value) const = 0;
  // A transmitter type line ("Axis N Encoder Type: 1"), sent when a transmitter is associated
  // while learning; empty for other kinds.
  virtual std::string transmitter_line(std::size_t /*axis*/) const { return {}; }

  Kind kind() const { return kind_; }
  const std::string& reply_end() const { return reply_end_; }
  void set_reply_end(std::string end) { reply_end_ = std::move(end); }

  DeviceSettings settings;

 protected:
  Protocol(Kind kind, std::string firmware, std::size_t axes, std::string reply_end);
  std::string line(std::string text) const { return text + reply_end_; }

  std::string firmware_;

 private:
  Kind kind_;
  std::string reply_end_;
};

std::unique_ptr<Protocol> make_protocol(Kind kind, std::string firmware);

}  // namespace device_sim
