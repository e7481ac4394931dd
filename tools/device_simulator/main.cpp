// tabulon-device-sim: one simulated measuring device on a pseudo-terminal, for running the program
// without hardware. It prints the terminal's path; point the program at it with
// TABULON_EXTRA_PORTS=<path>. Commands typed on standard input inject faults (see --help).
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "device_sim/simulated_device.h"

namespace {

// Starts one simulated device from the command line options, then feeds it typed commands until a
// signal, quit or unplug ends the run. parse fills Options, SimulatedDevice::create builds the
// device from them, and the terminal's path is printed before the loop in main begins. A pass of
// that loop waits briefly for standard input, hands complete lines to handle_input and, with
// --log, prints the chunks received since the pass before. The flag below is what the signal
// handler shares with that loop, so it is atomic.
std::atomic<bool> g_stop{false};

// Sets the flag and nothing more, since little else is allowed inside a signal handler; the loop
// in main does the cleanup.
void on_signal(int) { g_stop = true; }

// Plain text kept by hand: a change to an option in parse or to a command in the input handlers
// has to be repeated here.
constexpr std::string_view kHelp = R"(Usage: tabulon-device-sim [options]

Creates one simulated device on a pseudo-terminal and serves it until interrupted.

Options:
  --kind KIND        vornix-v3 (multiplexer), lunet-v3 or lunet-v4 (receivers); default lunet-v4
  --baud N           the only speed the device answers at: 1200, 2400, 9600, 19200, 38400,
                     57600 or 115200; default 9600
  --firmware TEXT    the firmware version it reports; default by kind
  --stream-ms N      send every axis's position line each N milliseconds; default off
  --motion           sweep the axes between -25 and 25 mm (5, 10 and 15 mm/s), every line at
                     where the axis stands on the wall clock as it is sent (otherwise they stay
                     at 0, or where pos puts them)
  --link PATH        also make PATH a symbolic link to the terminal (replaces a link, never a file)
  --log              print every byte the program writes, with its time
  --help             this text

Standard input, one command per line:
  pos AXIS MM        set an axis position (axes count from 1)
  stream MS          send every axis's position line each MS milliseconds; 0 stops
  count              print "streamed N": the streamed lines the terminal took whole
  send TEXT          send TEXT and a line end, unasked
  garbage            send random printable bytes without a line end
  binary             send a line that is not UTF-8
  flood KIND N [BPS] send N bad lines of KIND, none lost, as fast as the terminal takes them or
                     at BPS bytes a second (115200 baud is about 11520); KIND is unrecognized,
                     bad-number, not-utf8, random, too-long (10,000 bytes) or long (1,000
                     bytes, read as an unrecognised line); what the device sends meanwhile
                     waits behind them
  flood stop         end the flood after the line being sent
  flooded            print "flooded N": the flood lines the terminal took, and "done" once all
  silent | talk      stop or resume answering
  unplug             hang up the terminal and exit
  quit               exit

Run the program with it, from the repository's folder:
  TABULON_EXTRA_PORTS=<path> bash scripts/run.sh
)";

// What the command line chose. A stream_ms of 0 means no streaming, and an empty link means no
// symbolic link is made or removed.
struct Options {
  device_sim::DeviceOptions device;
  int stream_ms = 0;
  bool motion = false;
  bool log = false;
  std::string link;
};

// Returns false with error set at the first bad argument, leaving options partly filled, so the
// caller must not use them then.
bool parse(int argc, char** argv, Options& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Takes the next argument and moves i past it, so the loop does not read the value as an
    // option. Gives null when the option is the last argument.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--help" || arg == "-h") {
      std::cout << kHelp;
      std::exit(0);
    } else if (arg == "--kind") {
      const char* text = value();
      // A missing value and an unknown kind both end as nullopt and share one message.
      const auto kind = text ? device_sim::kind_from_option(text) : std::nullopt;
      // The comma expression stores the message and then yields false as the return value.
      if (!kind) return error = "--kind needs vornix-v3, lunet-v3 or lunet-v4", false;
      options.device.kind = *kind;
    } else if (arg == "--baud") {
      const char* text = value();
      if (!text) return error = "--baud needs a speed", false;
      options.device.baud = static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
    } else if (arg == "--firmware") {
      const char* text = value();
      if (!text) return error = "--firmware needs a text", false;
      options.device.firmware = text;
    } else if (arg == "--stream-ms") {
      const char* text = value();
      // atoi gives 0 for text that does not start with a number, so such text is refused together
      // with zero and negative values.
      if (!text || std::atoi(text) <= 0) return error = "--stream-ms needs a positive number", false;
      options.stream_ms = std::atoi(text);
    } else if (arg == "--link") {
      const char* text = value();
      if (!text) return error = "--link needs a path", false;
      options.link = text;
    } else if (arg == "--motion") {
      options.motion = true;
    } else if (arg == "--log") {
      options.log = true;
    } else {
      return error = "unknown option " + std::string(arg) + " (see --help)", false;
    }
  }
  return true;
}

// Makes received bytes printable on one log line: a carriage return shows as \r and the byte 0xff
// as \xff.
std::string escaped(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    // Plain char may be signed; without the cast, bytes from 0x80 up would compare as negative and
    // print sign-extended.
    const auto b = static_cast<unsigned char>(c);
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (b < 0x20 || b >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      out += hex;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool make_link(const std::string& link, const std::string& target) {
  struct stat info {};
  // lstat looks at the link itself rather than its target, so a dangling link left by an earlier
  // run is found and replaced too. When nothing is there, control goes straight to symlink, which
  // fails if the path exists; hence the unlink first.
  if (::lstat(link.c_str(), &info) == 0) {
    if (!S_ISLNK(info.st_mode)) {
      std::cerr << link << " exists and is not a symbolic link; not replacing it\n";
      return false;
    }
    ::unlink(link.c_str());
  }
  if (::symlink(target.c_str(), link.c_str()) != 0) {
    std::perror(link.c_str());
    return false;
  }
  return true;
}

// "flood KIND N [BPS]", "flood stop", "flooded"; false when `text` is none of them.
bool handle_flood_input(device_sim::SimulatedDevice& device, std::string_view text) {
  // Tested apart from the prefix below, because "flooded" has no space after "flood" and would not
  // match it.
  if (text == "flooded") {
    std::cout << "flooded " << device.flooded_lines() << (device.flood_done() ? " done" : "") << std::endl;
    return true;
  }
  if (!text.starts_with("flood ")) return false;
  // Must come before the parsing below, which would take "stop" for a kind and report an error.
  if (text == "flood stop") {
    device.stop_flood();
    return true;
  }
  // sscanf needs a terminated string, which a string_view does not promise, so the part after the
  // six characters of "flood " is copied.
  const std::string rest(text.substr(6));
  char kind[32] = {};
  unsigned long long count = 0;
  unsigned long rate = 0;
  // The width 31 leaves room for the terminator in kind. "random 100 11520" fills three fields;
  // "random 100" fills two and leaves rate at 0; "random" alone fills one and is refused below.
  const int read = std::sscanf(rest.c_str(), "%31s %llu %lu", kind, &count, &rate);
  const auto bad = read >= 2 ? device_sim::bad_line_from_option(kind) : std::nullopt;
  if (!bad) {
    std::cerr << "flood needs a kind (unrecognized, bad-number, not-utf8, random, too-long, long) and a count\n";
    // True although the command was bad: it has been recognised and reported, and false would make
    // handle_input report it again as unknown.
    return true;
  }
  device.flood(*bad, static_cast<std::size_t>(count), static_cast<std::uint32_t>(rate));
  return true;
}

// One command line from standard input; false to exit.
bool handle_input(device_sim::SimulatedDevice& device, const std::string& line) {
  const std::string_view text = line;
  if (text == "quit") return false;
  if (text == "unplug") {
    device.unplug();
    return false;
  }
  // Flood commands come first; a line that is none of them falls through to the chain below.
  if (handle_flood_input(device, text)) return true;
  if (text == "silent") device.set_silent(true);
  else if (text == "talk") device.set_silent(false);
  else if (text == "garbage") device.send("q#8!zz~~%%&&@@");
  else if (text == "binary") device.send("\xff\xfe\x80 bytes\n");
  else if (text.starts_with("send ")) device.send(std::string(text.substr(5)) + "\n");
  else if (text == "count") std::cout << "streamed " << device.streamed_lines() << std::endl;
  else if (text.starts_with("stream ")) {
    const int ms = std::atoi(line.c_str() + 7);
    // Zero is let through because it stops the stream; a negative period is ignored.
    if (ms >= 0) device.stream(std::chrono::milliseconds(ms));
  } else if (text.starts_with("pos ")) {
    std::size_t axis = 0;
    double mm = 0;
    // Axes are typed from 1 and counted from 0 in the device: "pos 1 12.5" puts axis 0 at 12.5.
    // The check on axis keeps the unsigned subtraction from wrapping at 0. An incomplete line
    // changes nothing.
    if (std::sscanf(line.c_str() + 4, "%zu %lf", &axis, &mm) == 2 && axis >= 1) device.set_position(axis - 1, mm);
  } else if (!text.empty()) {
    std::cerr << "unknown command: " << line << "\n";
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!parse(argc, argv, options, error)) {
    std::cerr << "tabulon-device-sim: " << error << "\n";
    // Exit status 2 marks a bad command line; a device or link that could not be made gives 1.
    return 2;
  }
  auto created = device_sim::SimulatedDevice::create(options.device);
  if (!created) {
    std::cerr << "tabulon-device-sim: " << created.error() << "\n";
    return 1;
  }
  // The reference points into what created holds, so created has to live until the end of main.
  device_sim::SimulatedDevice& device = **created;
  if (!options.link.empty() && !make_link(options.link, device.path())) return 1;

  // The closing std::endl flushes, so a script reading this through a pipe gets the path at once.
  std::cout << device_sim::kind_option(device.kind()) << " at " << options.device.baud << " baud on "
            << device.path() << "\n"
            << "TABULON_EXTRA_PORTS=" << (options.link.empty() ? device.path() : options.link) << std::endl;

  ::signal(SIGINT, on_signal);
  ::signal(SIGTERM, on_signal);
  device.set_motion(options.motion);
  if (options.stream_ms > 0) device.stream(std::chrono::milliseconds(options.stream_ms));

  // Time zero for the log; chunk times are printed as seconds since this moment.
  const auto start = std::chrono::steady_clock::now();
  // The number of chunks already printed. It serves as an index into received(), so it relies on
  // that list keeping its earlier entries.
  std::size_t logged = 0;
  // Holds an unfinished line between reads: after "silent\npos 1" the first command runs and "pos
  // 1" stays until its line end arrives.
  std::string input;
  bool running = true;
  bool stdin_open = true;
  while (running && !g_stop) {
    pollfd in{stdin_open ? STDIN_FILENO : -1, POLLIN, 0};  // a negative fd is skipped by poll
    // The 50 ms limit bounds how long the log waits for a quiet standard input. Once input is
    // closed, this call is what keeps the loop from spinning.
    if (::poll(&in, 1, 50) > 0) {
      char buffer[512];
      const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (got <= 0) {
        stdin_open = false;  // standard input closed: keep serving until interrupted
      } else {
        input.append(buffer, static_cast<std::size_t>(got));
        // Testing running first means lines after quit or unplug in the same read are dropped.
        for (std::size_t end = 0; running && (end = input.find('\n')) != std::string::npos;) {
          running = handle_input(device, input.substr(0, end));
          input.erase(0, end + 1);
        }
      }
    }
    if (options.log) {
      const auto chunks = device.received();
      for (; logged < chunks.size(); ++logged) {
        const double at = std::chrono::duration<double>(chunks[logged].at - start).count();
        std::printf("%10.3f  %6u  %s\n", at, chunks[logged].baud, escaped(chunks[logged].bytes).c_str());
      }
      // Output to a pipe or file is block-buffered, so without this the log would appear late.
      std::fflush(stdout);
    }
  }
  // The link is this run's own: make_link either created it or ended main before the loop.
  if (!options.link.empty()) ::unlink(options.link.c_str());
  return 0;
}
