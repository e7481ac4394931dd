// Port detection against simulated devices: each kind found at its own speed with its firmware
// version, silent and foreign ports left out, ports held open elsewhere never touched.
#include <cstdlib>
#include <future>

#include <gtest/gtest.h>

#include "orvek/devices/detection.h"
#include "orvek/devices/serial_port.h"
#include "sim_fixture.h"

namespace {

using namespace orvek::devices;
using orvek::messages::DeviceKind;
using orvek::messages::DevicePort;
using sim_test::make_device;
using namespace std::chrono_literals;

// What one opening of the port sends when no probe answers: the three probes, each behind its
// terminator written twice.
constexpr std::string_view kUnansweredOpening = "\n\nv\n\r\rv\r\n\nv\n";

TEST(Detection, FindsEachKindAtItsSpeedAndSkipsASilentPort) {
  auto mux = make_device(device_sim::Kind::VornixV3, 9600, "1.02");
  auto silent = make_device(device_sim::Kind::LunetV4, 9600);
  auto v3 = make_device(device_sim::Kind::LunetV3, 19200, "3.7");
  auto v4 = make_device(device_sim::Kind::LunetV4, 1200, "4.2.1");
  ASSERT_TRUE(mux && silent && v3 && v4);
  silent->set_silent(true);

  const std::vector<PortEntry> ports = {{mux->path(), std::nullopt},
                                        {silent->path(), std::nullopt},
                                        {v3->path(), std::nullopt},
                                        {v4->path(), UsbIds{0x10C4, 0xEA60}}};
  const std::vector<DevicePort> found =
      scan_ports(ports, std::nullopt, sim_test::paired({mux.get(), silent.get(), v3.get(), v4.get()}));
  EXPECT_EQ(found, (std::vector<DevicePort>{{DeviceKind::VornixV3, mux->path(), SerialBaudRate::B9600, "1.02"},
                                            {DeviceKind::LunetV3, v3->path(), SerialBaudRate::B19200, "3.7"},
                                            {DeviceKind::LunetV4, v4->path(), SerialBaudRate::B1200, "4.2.1"}}));

  // The receiver at 1200 was tried at every other speed first, in the detection order, with all
  // three probes each time.
  std::vector<std::uint32_t> speeds;
  std::string before_1200;
  for (const auto& chunk : v4->received()) {
    if (speeds.empty() || speeds.back() != chunk.baud) speeds.push_back(chunk.baud);
    if (chunk.baud != 1200) before_1200 += chunk.bytes;
  }
  EXPECT_EQ(speeds, (std::vector<std::uint32_t>{9600, 19200, 2400, 38400, 57600, 115200, 1200}));
  std::string six_openings;
  for (int i = 0; i < 6; ++i) six_openings += kUnansweredOpening;
  EXPECT_EQ(before_1200, six_openings);

  // The multiplexer answered the first probe: nothing more was sent to it.
  EXPECT_EQ(mux->received_bytes(), "\n\nv\n");
  std::string seven_openings;
  for (int i = 0; i < 7; ++i) seven_openings += kUnansweredOpening;
  EXPECT_EQ(silent->received_bytes(), seven_openings);
}

TEST(Detection, UsbAdaptersOfOtherMakesAreNeverOpened) {
  struct Case {
    UsbIds ids;
    bool probed;
  };
  const Case cases[] = {
      {{0x10C4, 0xEA60}, true}, {{0x04D8, 0xC246}, true}, {{0x04D8, 0x0000}, true},
      {{0x0403, 0x6001}, false}, {{0x04D8, 0x000A}, false},
  };
  for (const Case& c : cases) {
    auto mux = make_device(device_sim::Kind::VornixV3);
    ASSERT_TRUE(mux);
    const auto found = scan_ports({{mux->path(), c.ids}}, std::nullopt, sim_test::paired(*mux));
    EXPECT_EQ(found.size(), c.probed ? 1u : 0u) << std::hex << c.ids.vendor_id << ":" << c.ids.product_id;
    EXPECT_EQ(mux->received_bytes().empty(), !c.probed);
  }
}

TEST(Detection, APortHeldOpenElsewhereIsLeftAlone) {
  auto mux = make_device(device_sim::Kind::VornixV3);
  ASSERT_TRUE(mux);
  {
    auto held = SerialPort::open(mux->path(), SerialBaudRate::B9600);
    ASSERT_TRUE(held);
    EXPECT_TRUE(scan_ports({{mux->path(), std::nullopt}}, std::nullopt, sim_test::paired(*mux)).empty());
    EXPECT_EQ(mux->received_bytes(), "");
  }
  // Released, the port is found again.
  EXPECT_EQ(scan_ports({{mux->path(), std::nullopt}}, std::nullopt, sim_test::paired(*mux)).size(), 1u);
}

TEST(Detection, TheCallersOwnPortIsNeverProbedAndKeepsItsPlace) {
  auto first = make_device(device_sim::Kind::VornixV3);
  auto own = make_device(device_sim::Kind::LunetV4);
  auto last = make_device(device_sim::Kind::LunetV3);
  ASSERT_TRUE(first && own && last);
  // Described as the caller knows it, which need not be what a probe would say now.
  const DevicePort held{DeviceKind::LunetV4, own->path(), SerialBaudRate::B115200, "as opened"};
  const auto opener = sim_test::paired({first.get(), own.get(), last.get()});
  const auto found = scan_ports({{first->path(), std::nullopt}, {own->path(), std::nullopt}, {last->path(), std::nullopt}},
                                held, opener);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].com_port, first->path());
  EXPECT_EQ(found[1], held);
  EXPECT_EQ(found[2].com_port, last->path());
  EXPECT_EQ(own->received_bytes(), "");

  // A held port that is no longer listed is not made up.
  EXPECT_EQ(scan_ports({{first->path(), std::nullopt}}, held, opener).size(), 1u);
}

// What makes these tests independent of the machine: a device thread that runs late answers after
// the library's prescribed wait, and only the pairing of port and device waits for it.
TEST(Detection, ALateAnswerIsWaitedForOnlyOnAPairedPort) {
  auto late = device_sim::SimulatedDevice::create({device_sim::Kind::VornixV3, 9600, "1.02", std::nullopt, 200ms});
  ASSERT_TRUE(late);
  const std::vector<PortEntry> ports = {{(*late)->path(), std::nullopt}};
  EXPECT_TRUE(scan_ports(ports).empty());
  EXPECT_EQ(scan_ports(ports, std::nullopt, sim_test::paired(**late)),
            (std::vector<DevicePort>{{DeviceKind::VornixV3, (*late)->path(), SerialBaudRate::B9600, "1.02"}}));
}

TEST(Detection, ExtraPortsFromTheEnvironmentAreListedAsPlainPorts) {
  const std::string value = ":/dev/pts/sim-a::/dev/pts/sim-b:";
  ::setenv(kExtraPortsVariable, value.c_str(), 1);
  auto listed = list_serial_ports();
  ::unsetenv(kExtraPortsVariable);
  ASSERT_TRUE(listed);
  // After whatever this machine has, in the order given, without USB ids (so always probed).
  ASSERT_GE(listed->size(), 2u);
  EXPECT_EQ((std::vector<PortEntry>(listed->end() - 2, listed->end())),
            (std::vector<PortEntry>{{"/dev/pts/sim-a", std::nullopt}, {"/dev/pts/sim-b", std::nullopt}}));
}

TEST(Detection, AReceiverV3IsNamedByTheCarriageReturnProbeEvenWithLineFeedReplies) {
  auto created = device_sim::SimulatedDevice::create({device_sim::Kind::LunetV3, 9600, "3.2", "\r\n"});
  ASSERT_TRUE(created);
  const auto found = scan_ports({{(*created)->path(), std::nullopt}}, std::nullopt, sim_test::paired(**created));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].kind, DeviceKind::LunetV3);
  EXPECT_EQ(found[0].fw_version, "3.2");
}

}  // namespace
