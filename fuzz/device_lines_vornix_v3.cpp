// libFuzzer: the multiplexer v3's line processing on arbitrary bytes.
#include "device_lines_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvek::devices;
  return device_fuzz::run_lines<VornixV3Connection>(data, size, [](VornixV3Connection& c, std::uint8_t config) {
    c.delimiter = device_fuzz::delimiter_of(config);
    c.poll_counter = (config >> 2) % 110;
  });
}
