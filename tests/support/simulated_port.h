// Serial ports paired with the simulated devices behind them, so that tests against those devices
// do not depend on how fast the machine is.
//
// The library waits for a reply only a few silences long (about 100 ms), as a real device needs.
// A simulated device answers from a thread of this process, which a loaded machine may not run for
// longer than that: its answer would come too late, and a test would fail for the machine's sake.
// This link first waits until the device has taken in every byte written to it (by then it has
// written whatever it answers), then reads until every byte the device had sent by then has
// arrived; only after that does the prescribed silence count. Nothing else changes: a device that
// does not answer costs the prescribed wait, and the bytes exchanged are the same.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "device_sim/simulated_device.h"
#include "orvek/devices/serial_port.h"

namespace tabulon::testing {

class SimulatedPortLink final : public orvek::devices::SerialLink {
 public:
  // Long enough for any machine; reached only when the device's thread is gone.
  static constexpr std::chrono::milliseconds kSyncLimit{30000};

  SimulatedPortLink(std::unique_ptr<orvek::devices::SerialLink> port, const device_sim::SimulatedDevice& device)
      : port_(std::move(port)), device_(device), taken_base_(device.bytes_taken()), sent_base_(device.bytes_sent()) {}

  base::Expected<void, orvek::devices::IoError> read_until_silence(std::string& buffer) override {
    device_.wait_until_taken(taken_base_ + written_, kSyncLimit);
    const std::size_t due = device_.bytes_sent() - sent_base_;
    const auto give_up = std::chrono::steady_clock::now() + kSyncLimit;
    while (true) {
      const std::size_t before = buffer.size();
      auto read = port_->read_until_silence(buffer);
      received_ += buffer.size() - before;
      if (!read) return read;
      if (received_ >= due || buffer.size() >= orvek::devices::kReceiveBufferCap ||
          std::chrono::steady_clock::now() > give_up) {
        return read;
      }
    }
  }

  base::Expected<void, orvek::devices::IoError> write_all(std::string_view bytes) override {
    auto written = port_->write_all(bytes);
    if (written) written_ += bytes.size();
    return written;
  }

  base::Expected<void, orvek::devices::IoError> flush() override { return port_->flush(); }

 private:
  std::unique_ptr<orvek::devices::SerialLink> port_;
  const device_sim::SimulatedDevice& device_;
  const std::size_t taken_base_;
  const std::size_t sent_base_;
  std::size_t written_ = 0;
  std::size_t received_ = 0;
};

// Opens ports as the program does; the port of one of `devices` comes paired with its device. The
// devices must outlive every link opened.
inline orvek::devices::LinkOpener simulated_port_opener(std::vector<const device_sim::SimulatedDevice*> devices) {
  return [devices = std::move(devices)](const std::string& path, orvek::devices::SerialBaudRate baud)
             -> base::Expected<std::unique_ptr<orvek::devices::SerialLink>, orvek::devices::SerialPortError> {
    auto port = orvek::devices::open_serial_link(path, baud);
    if (!port) return port;
    for (const device_sim::SimulatedDevice* device : devices) {
      if (device->path() == path) {
        return std::unique_ptr<orvek::devices::SerialLink>(new SimulatedPortLink(std::move(*port), *device));
      }
    }
    return port;
  };
}

}  // namespace tabulon::testing
