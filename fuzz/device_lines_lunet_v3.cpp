// libFuzzer: the receiver v3's line processing on arbitrary bytes.
#include "device_lines_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvek::devices;
  // Bits 0 and 1 pick the separator, bit 2 the marker, the rest the mode: 0x0D gives a space, the
  // marker on and mode 1.
  return device_fuzz::run_lines<LunetV3Connection>(data, size, [](LunetV3Connection& c, std::uint8_t config) {
    static constexpr char kSeparators[] = {'\t', ' ', ',', ';'};
    c.delimiter_char = kSeparators[config % 4];
    c.record_marker = (config & 0x04) ? RecordMarker::On : RecordMarker::Off;
    c.output_mode = OutputMode{static_cast<std::uint8_t>((config >> 3) % 6)};
  });
}
