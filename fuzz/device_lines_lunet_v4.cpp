// libFuzzer: the receiver v4's line processing on arbitrary bytes.
#include "device_lines_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvek::devices;
  // The settings share bits of one byte: 0x85 gives delimiter 133 % 3 = 1, the marker on, mode 16
  // % 5 = 1 and status_seen true.
  return device_fuzz::run_lines<LunetV4Connection>(data, size, [](LunetV4Connection& c, std::uint8_t config) {
    c.delimiter = device_fuzz::delimiter_of(config);
    c.record_marker = (config & 0x04) ? RecordMarker::On : RecordMarker::Off;
    c.output_mode = OutputMode{static_cast<std::uint8_t>((config >> 3) % 5)};
    c.status_seen = (config & 0x80) != 0;
  });
}
