// The shared driver of the device line fuzzers: a connection of one kind on a memory link, its
// layout settings taken from the first input byte, the rest fed as reads split at NUL bytes. Every
// poll must return, and the line buffer must stay within its cap.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "orvek/devices/line_processing.h"
#include "orvek/devices/memory_link.h"

namespace device_fuzz {

template <class Connection, class Configure>
int run_lines(const std::uint8_t* data, std::size_t size, Configure&& configure) {
  using namespace orvek::devices;
  if (size == 0) return 0;
  Connection device;
  auto link = std::make_unique<MemoryLink>();
  MemoryLink& memory = *link;
  device.port = std::move(link);
  device.command_queue = position_requests(3);
  configure(device, data[0]);

  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::size_t reads = 0;
  while (!rest.empty()) {
    const std::size_t cut = rest.find('\0');
    memory.push_read(std::string(rest.substr(0, cut)));
    ++reads;
    rest.remove_prefix(cut == std::string_view::npos ? rest.size() : cut + 1);
  }

  DeviceConnection connection(std::move(device));
  for (std::size_t poll = 0; poll < reads + 12; ++poll) {
    for (const LineResult& result : process_device_line(connection)) {
      if (!result) (void)debug_text(result.error());
    }
    const auto& state = std::get<Connection>(connection);
    if (state.line_buffer.size() > kMaxLineLength) std::abort();  // the buffer must not grow
  }
  return 0;
}

inline orvek::devices::Delimiter delimiter_of(std::uint8_t bits) {
  return static_cast<orvek::devices::Delimiter>(bits % 3);
}

}  // namespace device_fuzz
