/*
 * Turns the bytes of a connected device into messages and paces what is sent to it.
 * process_device_line picks the connection's kind, and poll cuts the line buffer into lines for
 * that kind's classifier, which drops echoes, then tries a position, then runs the ReplyChain of
 * setting parsers. The connection is the shared state: for two of the three kinds a setting reply
 * changes it, and the stored delimiter, with the output mode and record marker for the v4
 * receiver, decides how later lines are read. Queued commands go out only on a poll that finds the
 * buffer empty.
 */
#include "orvek/devices/line_processing.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <thread>

#include "orvek/devices/exchange.h"
#include "orvek/devices/utf8.h"
#include "wire/json_writer.h"

namespace orvek::devices {
namespace {

using namespace std::chrono_literals;

constexpr auto kDisconnectedSleep = 100ms;
// Both intervals count polls that found nothing to read. With 110 and 10, a round has ten turns
// for queued commands, at 10 to 100, and its last poll is kept for the status request.
constexpr std::uint64_t kStatusPollCount = 110;
constexpr std::uint64_t kSendEveryPolls = 10;
// Five idle polls are counted down after a turn and the sixth is the next turn, whether or not a
// command was queued.
constexpr std::uint64_t kLunetV3SendCountdown = 5;
constexpr double kMillimetresToMetres = wire::kMillimetresToMetres;
constexpr double kInchesToMetres = 0.0254;
constexpr std::string_view kStatusRequest = "stat\n";

// What one line gives: nothing to report (nullopt), or a result.
using LineOutcome = std::optional<LineResult>;

LineOutcome fail(MessageParseError error) { return LineResult(base::unexpected(std::move(error))); }
LineOutcome fail(std::string_view fixed_text) { return fail(MessageParseError::parse(fixed_text)); }

// Takes the kind's own message variant, not a bare value: a Position fits all three kinds, so
// DeviceMessage could not tell which one to build.
template <class Message>
LineOutcome report(Message message) {
  return LineResult(DeviceMessage(std::move(message)));
}

bool starts_with_any(std::string_view line, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view prefix : prefixes) {
    if (line.starts_with(prefix)) return true;
  }
  return false;
}

// A line that nothing recognised: its text, which must be UTF-8.
template <class Message>
LineOutcome report_unrecognized(std::string_view trimmed) {
  if (auto bad = check_utf8(trimmed)) return fail(MessageParseError::not_utf8(trimmed, *bad));
  return report(Message(Unrecognized{std::string(trimmed)}));
}

// --- Positions ---------------------------------------------------------------------------------

struct PositionTexts {
  // Highest axis digit accepted; '3' allows "1" to "3", which become the indexes 0 to 2.
  char max_axis;
  // Text for an axis field that is not exactly one byte, such as "12" or an empty one.
  std::string_view axis_string;
  // Text for a single byte outside '1' to max_axis, such as "0".
  std::string_view axis_index;
};
constexpr PositionTexts kVornixPositionTexts{'3', "Invalid axis index string", "Invalid axis index"};
constexpr PositionTexts kLunetV4PositionTexts{'8', "Invalid axis index string", "Invalid axis index"};
constexpr PositionTexts kLunetV3PositionTexts{'8', "Invalid Axis Index string", "Invalid Axis Index"};

using PositionResult = base::Expected<Position, MessageParseError>;

// The checks once a layout matched, in order: the axis field, the number, (for the receivers'
// three-field layouts) the units field, and the position's distance. A number that is not finite
// ("nan", "inf", "1e309") is no position: the page could show nothing for it, so it fails like any
// other bad number. One beyond any table ("1e308", "1.2e29") fails the same way, with its own text.
PositionResult read_position(std::string_view value, std::string_view axis, std::optional<std::string_view> units,
                             double factor, const PositionTexts& texts) {
  // The length test comes first because axis[0] is read right after it.
  if (axis.size() != 1) return base::unexpected(MessageParseError::parse(texts.axis_string));
  if (axis[0] < '1' || axis[0] > texts.max_axis) return base::unexpected(MessageParseError::parse(texts.axis_index));
  auto number = parse_device_float(value);
  if (!number) return base::unexpected(std::move(number).error());
  if (!std::isfinite(*number)) return base::unexpected(MessageParseError::parse(kInvalidFloatText));
  // A unit named in the line replaces the factor passed in: "2", "IN", "3" gives 2 * 0.0254 =
  // 0.0508 m at index 2.
  if (units) {
    if (*units == "MM") {
      factor = kMillimetresToMetres;
    } else if (*units == "IN") {
      factor = kInchesToMetres;
    } else {
      return base::unexpected(MessageParseError::parse("Invalid units in position message."));
    }
  }
  const double metres = *number * factor;
  // Written as a negated <= so that a NaN would be refused too; the limit itself is still
  // accepted, on both sides of zero.
  if (!(std::fabs(metres) <= kPositionLimitMetres)) {
    return base::unexpected(MessageParseError::parse(kPositionOutOfRangeText));
  }
  return Position{static_cast<std::uint8_t>(axis[0] - '1'), metres};
}

// Which fields a receiver line must have once the marker is gone. None is for the output modes in
// which no line is read as a position.
enum class ReceiverLayout { None, ValueAxis, ValueUnitsAxis };

ReceiverLayout lunet_v4_layout(OutputMode mode) {
  if (mode.code <= 1) return ReceiverLayout::None;
  return mode.code == 2 ? ReceiverLayout::ValueAxis : ReceiverLayout::ValueUnitsAxis;
}

// Only 3 and 4 have the units field. Code 2 has the plain layout, as would any code past 4, where
// the v4 function expects units.
ReceiverLayout lunet_v3_layout(OutputMode mode) {
  if (mode.code <= 1) return ReceiverLayout::None;
  return (mode.code == 3 || mode.code == 4) ? ReceiverLayout::ValueUnitsAxis : ReceiverLayout::ValueAxis;
}

// Nullopt: the line is not a position and goes on to the reply parsers.
std::optional<PositionResult> receiver_position(std::vector<std::string_view> fields, RecordMarker marker,
                                                ReceiverLayout layout, const PositionTexts& texts) {
  // The first field is removed whatever it holds. begin() is valid because splitting gives at
  // least one field, even for an empty line.
  if (marker == RecordMarker::On) fields.erase(fields.begin());
  // The count must fit exactly: with the marker on, "*,1.5,2" leaves two fields and is read, while
  // "1.5,2" leaves one and goes on to the reply parsers.
  if (layout == ReceiverLayout::ValueAxis && fields.size() == 2) {
    return read_position(fields[0], fields[1], std::nullopt, kMillimetresToMetres, texts);
  }
  if (layout == ReceiverLayout::ValueUnitsAxis && fields.size() == 3) {
    return read_position(fields[0], fields[2], fields[1], kMillimetresToMetres, texts);
  }
  return std::nullopt;
}

// The multiplexer's layouts, first match decides; fields after the axis are ignored.
std::optional<PositionResult> vornix_position(const std::vector<std::string_view>& f) {
  struct Layout {
    std::size_t value;
    std::size_t axis;
    double factor;
  };
  // The layout comes from the fields alone, not from the output mode or marker setting. "*",
  // "1.5", "MM", "2" fails the test of f[1] and matches the one of f[2], which gives value "1.5"
  // and axis "2".
  const std::size_t n = f.size();
  std::optional<Layout> layout;
  // NOLINTBEGIN(bugprone-branch-clone): one row per layout in the order they are tried; rows alike in effect stay apart.
  if (n == 2) {
    layout = Layout{0, 1, kMillimetresToMetres};
  } else if (n == 3 && f[0] == "*") {
    layout = Layout{1, 2, kMillimetresToMetres};
  } else if (n == 3 && f[1] == "MM") {
    layout = Layout{0, 2, kMillimetresToMetres};
  } else if (n == 3 && f[1] == "IN") {
    layout = Layout{0, 2, kInchesToMetres};
  } else if (n >= 4 && f[1] == "MM") {
    layout = Layout{0, 2, kMillimetresToMetres};
  } else if (n >= 4 && f[0] == "*" && f[2] == "MM") {
    layout = Layout{1, 3, kMillimetresToMetres};
  } else if (n >= 4 && f[1] == "IN") {
    layout = Layout{0, 2, kInchesToMetres};
  } else if (n >= 4 && f[0] == "*" && f[2] == "IN") {
    layout = Layout{1, 3, kInchesToMetres};
  }
  // NOLINTEND(bugprone-branch-clone)
  if (!layout) return std::nullopt;
  // Once a layout is chosen, a bad axis or number is a failure and the line no longer reaches the
  // reply parsers. The layout has settled the factor, so no units field is passed.
  return read_position(f[layout->value], f[layout->axis], std::nullopt, layout->factor, kVornixPositionTexts);
}

// --- Reply parsers, tried in a fixed order -----------------------------------------------------

// Runs parsers until one recognises the line (its value is stored and reported through `on_value`)
// or fails (its error is the outcome).
template <class Message>
class ReplyChain {
 public:
  // Keeps a view, so the text behind it, the connection's line buffer, must stay unchanged until
  // outcome() has run.
  explicit ReplyChain(std::string_view line) : line_(line) {}

  // on_value runs only for a recognised line, so a chain stores at most one value and a failure
  // stores none. Later parsers are then skipped, which makes their order count where two accept
  // the same opening.
  template <class T, class OnValue>
  ReplyChain& then(ParseResult<T> (*parser)(std::string_view), OnValue&& on_value) {
    if (decided_) return *this;
    ParseResult<T> parsed = parser(line_);
    if (!parsed) {
      decide(fail(std::move(parsed).error()));
    } else if (parsed->has_value()) {
      decide(report(Message(on_value(std::move(**parsed)))));
    }
    return *this;
  }

  // A parser whose failures drop the line silently.
  template <class T, class OnValue>
  ReplyChain& then_or_drop(ParseResult<T> (*parser)(std::string_view), OnValue&& on_value) {
    if (decided_) return *this;
    ParseResult<T> parsed = parser(line_);
    if (!parsed) {
      // Stops the chain without an entry; left undecided, the line could still be reported as
      // unrecognised.
      decide(std::nullopt);
    } else if (parsed->has_value()) {
      decide(report(Message(on_value(std::move(**parsed)))));
    }
    return *this;
  }

  LineOutcome outcome() {
    // Moves the result out, so this is called once, at the end of the chain.
    if (decided_) return std::move(outcome_);
    return report_unrecognized<Message>(line_);
  }

 private:
  void decide(LineOutcome outcome) {
    decided_ = true;
    outcome_ = std::move(outcome);
  }

  std::string_view line_;
  // Needed beside outcome_, whose nullopt is also a valid decision.
  bool decided_ = false;
  LineOutcome outcome_;
};

// Stores an axis reply into `member` of the axis's entry and reports it as the kind's AxisSetting.
template <class Setting, class Axes, class Member>
auto store_axis(Axes& axes, Member member) {
  // The lambda refers to the connection's own array, so it may outlive this call. The index is
  // used unchecked; the parser must have kept it in range.
  return [&axes, member](auto reply) {
    axes[reply.axis_index].*member = reply.value;
    return Setting{reply.axis_index, reply.value};
  };
}

template <class Setting, class Axes>
auto store_multiplier(Axes& axes) {
  return [&axes](AxisValue<LinearMultiplier> reply) {
    // The connection holds the bare number, while the message carries the typed multiplier.
    axes[reply.axis_index].linear_multiplier = reply.value.value;
    return Setting{reply.axis_index, reply.value};
  };
}

template <class T>
auto assign(T& field) {
  return [&field](T value) { return field = value; };
}

// --- The kinds ---------------------------------------------------------------------------------

LineOutcome classify_vornix(VornixV3Connection& c, std::string_view line) {
  using namespace vornix_v3;
  // The multiplexer puts the echo of these set commands in front of their reply.
  if (starts_with_any(line, {"LM ", "DR ", "ES "}) && line.size() >= 13) {
    // A line of 13 bytes, terminator included, keeps seven after the six-byte echo, and these go
    // on as a line of their own. A shorter line keeps its echo and is dropped by the list below.
    line.remove_prefix(6);
    if (trim_leading_whitespace(line).empty()) return std::nullopt;
  }
  // The line still has its terminator, so "e\n" matches the bare letter alone and not a word that
  // starts with it.
  if (starts_with_any(line, {"stat", "r ", "e\n", "o\n", "d\n", "m\n", "t\n", "u ", "s ", "g ", "lm ", "dr ", "es ",
                             "E ", "O ", "D ", "M ", "T ", "U ", "S ", "G ", "LM ", "DR ", "ES "})) {
    return std::nullopt;
  }
  // The terminator has to go before the split: "1.5,2\n" would otherwise give the axis field
  // "2\n", two bytes long, and fail.
  const std::string_view trimmed = trim_trailing_whitespace(line);
  if (auto position = vornix_position(split_by_delimiter(trimmed, c.delimiter))) {
    if (!*position) return fail(std::move(*position).error());
    return report(VornixV3Message(**position));
  }
  return ReplyChain<VornixV3Message>(trimmed)
      .then(parse_vornix_axis_status, [&](std::uint8_t v) { return AxisStatusReport{c.axis_status = v}; })
      .then(parse_vornix_echo, assign(c.echo_mode))
      .then(parse_vornix_output_mode, assign(c.output_mode))
      .then(parse_vornix_delimiter, assign(c.delimiter))
      .then(parse_vornix_record_marker, assign(c.record_marker))
      .then(parse_vornix_terminator, assign(c.terminator))
      .then(parse_vornix_units, store_axis<AxisSetting>(c.axes, &AxisSettingsMux::units))
      .then(parse_vornix_scale_direction, store_axis<AxisSetting>(c.axes, &AxisSettingsMux::scale_direction))
      .then(parse_vornix_long_scale, store_axis<AxisSetting>(c.axes, &AxisSettingsMux::long_scale_usage))
      .then(parse_vornix_linear_multiplier, store_multiplier<AxisSetting>(c.axes))
      .then(parse_vornix_display_resolution, store_axis<AxisSetting>(c.axes, &AxisSettingsMux::display_resolution))
      .then(parse_vornix_encoder_sensitivity, store_axis<AxisSetting>(c.axes, &AxisSettingsMux::encoder_sensitivity))
      .outcome();
}

// Catches texts about an axis that would otherwise go on to the position and reply parsers.
bool is_lunet_v4_notice(std::string_view line) {
  if (line.starts_with("Cannot complete command.  RF Axis has not yet reported.")) return true;
  // "Axis N has not reported" for 0..8 and "Axis N is an SPC transmitter.  This command not allowed." for 1..8.
  if (line.size() < 6 || !line.starts_with("Axis ") || line[5] < '0' || line[5] > '8') return false;
  // Exactly one digit is skipped, so "Axis 12 has not reported" leaves "2 has not reported" and is
  // no notice. The length test above keeps line[5] in range.
  const std::string_view after = line.substr(6);
  if (after.starts_with(" has not reported")) return true;
  return line[5] != '0' && after.starts_with(" is an SPC transmitter.  This command not allowed.");
}

LineOutcome classify_lunet_v4(LunetV4Connection& c, std::string_view line) {
  using namespace lunet_v4;
  if (starts_with_any(line, {"stat\n", "r ", "e\n", "o\n", "d\n", "m\n", "t\n", "u ", "s ", "g ", "ko ", "kd ", "lm ",
                             "dr ", "op ", "E ", "O ", "D ", "M ", "T ", "U ", "S ", "G ", "KO ", "KD ", "LM ", "DR ",
                             "OP "}) ||
      is_lunet_v4_notice(line)) {
    return std::nullopt;
  }
  const std::string_view trimmed = trim_trailing_whitespace(line);
  // Delimiter, marker and layout are taken from the connection for each line, so a setting reply
  // earlier in the same poll already counts here.
  if (auto position = receiver_position(split_by_delimiter(trimmed, c.delimiter), c.record_marker,
                                        lunet_v4_layout(c.output_mode), kLunetV4PositionTexts)) {
    if (!*position) return fail(std::move(*position).error());
    return report(LunetV4Message(**position));
  }
  // The parser refuses slots outside "1".."3", so the index always fits the three slots.
  auto keyboard_delimiter = [&](KeyboardDelimiterReply reply) {
    // A reply names one slot, while the message carries the axis's whole set. It gets a copy, so
    // later replies do not alter a message already reported.
    auto& slots = c.axes[reply.axis_index].keyboard_delimiters;
    slots[reply.slot_index] = reply.value;
    return AxisSetting{reply.axis_index, KeyboardDelimiters{slots}};
  };
  return ReplyChain<LunetV4Message>(trimmed)
      .then_or_drop(parse_axis_status,
                    [&](AxisStatus v) {
                      // Opens the status requests in pace: while this flag is clear, the 110th
                      // idle poll sends nothing.
                      c.status_seen = true;
                      return c.axis_status = v;
                    })
      .then(parse_lunet_v4_echo, assign(c.echo_mode))
      .then(parse_lunet_v4_output_mode, assign(c.output_mode))
      .then(parse_lunet_v4_keyboard_output, assign(c.keyboard_output))
      .then(parse_lunet_v4_delimiter, assign(c.delimiter))
      .then(parse_lunet_v4_record_marker, assign(c.record_marker))
      .then(parse_lunet_v4_terminator, assign(c.terminator))
      .then(parse_lunet_v4_units, store_axis<AxisSetting>(c.axes, &AxisSettingsV4::units))
      .then(parse_lunet_v4_scale_direction, store_axis<AxisSetting>(c.axes, &AxisSettingsV4::scale_direction))
      .then(parse_lunet_v4_long_scale, store_axis<AxisSetting>(c.axes, &AxisSettingsV4::long_scale_usage))
      .then(parse_lunet_v4_output_ports, store_axis<AxisSetting>(c.axes, &AxisSettingsV4::output_ports))
      .then(parse_lunet_v4_linear_multiplier, store_multiplier<AxisSetting>(c.axes))
      .then(parse_lunet_v4_display_resolution, store_axis<AxisSetting>(c.axes, &AxisSettingsV4::display_resolution))
      .then(parse_lunet_v4_keyboard_delimiter, keyboard_delimiter)
      .outcome();
}

LineOutcome classify_lunet_v3(LunetV3Connection& c, std::string_view line) {
  using namespace lunet_v3;
  // The blank after a capital matters: "E " drops an echoed command but lets the reply "Echo Mode
  // = on" through to its parser, and "A " spares "Axis" and "Associate".
  if (starts_with_any(line, {"r ", "o\n", "d\n", "e\n", "m\n", "t\n", "f\n", "a\n", "l\n", "u ", "s ", "g ", "O ", "D ",
                             "E ", "M ", "T ", "F ", "A ", "U ", "S ", "G ", "No transmitter associated with ID."})) {
    return std::nullopt;
  }
  const std::string_view trimmed = trim_trailing_whitespace(line);
  // This kind keeps its delimiter as a plain character, not as one of three named ones, hence the
  // other split function.
  if (auto position = receiver_position(split_by_char(trimmed, c.delimiter_char), c.record_marker,
                                        lunet_v3_layout(c.output_mode), kLunetV3PositionTexts)) {
    if (!*position) return fail(std::move(*position).error());
    return report(LunetV3Message(**position));
  }
  // Reported only: the connection keeps the settings read at connection.
  auto pass = [](auto value) { return value; };
  auto axis = [](auto reply) { return AxisSetting{reply.axis_index, reply.value}; };
  // The transmitter type is tried last because its pattern, a bare "Axis N ", is also the opening
  // of a units reply; placed earlier, it would get "Axis 1 reports position in MM." first.
  return ReplyChain<LunetV3Message>(trimmed)
      .then(parse_lunet_v3_output_mode, pass)
      .then(parse_lunet_v3_delimiter, [](char v) { return DelimiterChar{v}; })
      .then(parse_lunet_v3_echo, pass)
      .then(parse_lunet_v3_record_marker, pass)
      .then(parse_lunet_v3_terminator, pass)
      .then(parse_lunet_v3_association, pass)
      .then(parse_lunet_v3_rf_channel, pass)
      .then(parse_lunet_v3_units, axis)
      .then(parse_lunet_v3_scale_direction, axis)
      .then(parse_lunet_v3_long_scale, axis)
      .then(parse_lunet_v3_transmitter_type, pass)
      .outcome();
}

// --- One poll ----------------------------------------------------------------------------------

LineOutcome send_paced(OpenDevice& device, std::string_view command) {
  // Success gives no entry, so a poll that sent a command returns an empty list; only a failure
  // shows.
  if (auto sent = send_command(*device.port, command); !sent) return fail(std::move(sent).error());
  return std::nullopt;
}

LineOutcome send_next_queued(OpenDevice& device) {
  if (device.command_queue.empty()) return std::nullopt;
  // Moved out before pop_front, which destroys the element.
  const std::string command = std::move(device.command_queue.front());
  device.command_queue.pop_front();  // lost if the write fails
  return send_paced(device, command);
}

// Every tenth empty poll sends a queued command; every 110th a status request instead.
LineOutcome pace_counted(OpenDevice& device, std::uint64_t& poll_counter, bool status_wanted) {
  ++poll_counter;
  // Tested before the rule for every tenth poll, since 110 is a multiple of 10 too. The counter
  // starts over even when no status is wanted, and no queued command takes that turn.
  if (poll_counter == kStatusPollCount) {
    poll_counter = 0;
    return status_wanted ? send_paced(device, kStatusRequest) : std::nullopt;
  }
  if (poll_counter % kSendEveryPolls == 0) return send_next_queued(device);
  return std::nullopt;
}

LineOutcome pace(VornixV3Connection& c) { return pace_counted(c, c.poll_counter, true); }
LineOutcome pace(LunetV4Connection& c) { return pace_counted(c, c.poll_counter, c.status_seen); }
LineOutcome pace(LunetV3Connection& c) {
  if (c.send_countdown > 0) {
    --c.send_countdown;
    return std::nullopt;
  }
  // Reset before the queue is looked at, so a command queued just after an empty turn waits out
  // the full five polls.
  c.send_countdown = kLunetV3SendCountdown;
  return send_next_queued(c);
}

LineOutcome classify(VornixV3Connection& c, std::string_view line) { return classify_vornix(c, line); }
LineOutcome classify(LunetV4Connection& c, std::string_view line) { return classify_lunet_v4(c, line); }
LineOutcome classify(LunetV3Connection& c, std::string_view line) { return classify_lunet_v3(c, line); }

void add(std::vector<LineResult>& results, LineOutcome outcome) {
  if (outcome) results.push_back(std::move(*outcome));
}

template <class Connection>
std::vector<LineResult> poll(Connection& c) {
  std::vector<LineResult> results;
  std::string& buffer = c.line_buffer;
  // A failure ends the poll before the buffer is cut, so complete lines already in it are not
  // classified.
  if (auto read = c.port->read_until_silence(buffer); !read) {
    // Built here because the error is moved into the result below.
    const std::string text = "Read error: " + display_text(read.error()) + "\n";
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    results.emplace_back(base::unexpected(MessageParseError(std::move(read).error())));
    return results;
  }
  // A partial line left by an earlier poll counts as content, so nothing is sent while it waits
  // for its end.
  if (buffer.empty()) {
    add(results, pace(c));
    return results;
  }
  std::size_t start = 0;
  while (true) {
    // CR and LF each end a line. For "\r\n" the LF becomes a line of its own, is empty after
    // trimming and leaves no entry.
    const std::size_t end = buffer.find_first_of("\n\r", start);
    if (end == std::string::npos) break;
    // The terminator stays in the view, as the echo lists compare against it. The view points into
    // the buffer, which therefore must not change before the loop ends.
    const std::string_view line = std::string_view(buffer).substr(start, end + 1 - start);
    // Comes before the length test, so the tail is dropped whatever its length and the line is not
    // reported twice.
    if (c.discarding_long_line) {
      c.discarding_long_line = false;  // the tail of a line already reported
    } else if (line.size() - 1 > kMaxLineLength) {
      add(results, fail(kLineTooLongText));
    } else if (const std::string_view from_content = trim_leading_whitespace(line); !from_content.empty()) {
      add(results, classify(c, from_content));
    }
    start = end + 1;
  }
  // Removes the finished lines in one go; what follows the last terminator stays for the next
  // poll.
  buffer.erase(0, start);
  // A partial line that is already too long: report it once and throw it away up to its end.
  if (buffer.size() > kMaxLineLength) {
    // The flag is already set when the same line fills the buffer again, so a line of many times
    // the limit is still one entry. Clearing keeps the buffer from growing with it.
    if (!c.discarding_long_line) add(results, fail(kLineTooLongText));
    c.discarding_long_line = true;
    buffer.clear();
  }
  return results;
}

}  // namespace

std::vector<LineResult> process_device_line(DeviceConnection& connection) {
  return std::visit(
      [](auto& c) -> std::vector<LineResult> {
        // Decided at compile time, so that poll, which needs a port and a buffer, is not built for
        // Disconnected. The sleep keeps a caller that polls in a loop from spinning.
        if constexpr (std::is_same_v<std::decay_t<decltype(c)>, Disconnected>) {
          std::this_thread::sleep_for(kDisconnectedSleep);
          return {};
        } else {
          return poll(c);
        }
      },
      connection);
}

const Position* position_of(const DeviceMessage& message) {
  // The outer visit picks the kind, get_if the alternative, which must occur exactly once in each
  // kind's variant. The pointer leads into message and lasts no longer than it.
  return std::visit([](const auto& kind) { return std::get_if<Position>(&kind); }, message);
}

const Unrecognized* unrecognized_of(const DeviceMessage& message) {
  return std::visit([](const auto& kind) { return std::get_if<Unrecognized>(&kind); }, message);
}

// Gives one field more than there are separators: "1,,2" gives "1", "" and "2", and an empty line
// gives one empty field. The fields are views into line.
std::vector<std::string_view> split_by_char(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = line.find(separator, start);
    if (at == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, at - start));
    start = at + 1;
  }
}

std::vector<std::string_view> split_by_delimiter(std::string_view line, Delimiter delimiter) {
  switch (delimiter) {
    case Delimiter::Tab: return split_by_char(line, '\t');
    case Delimiter::Space: return split_by_char(line, ' ');
    // Leaves the switch for the return below, so that every path returns a value.
    case Delimiter::Comma: break;
  }
  return split_by_char(line, ',');
}

}  // namespace orvek::devices
