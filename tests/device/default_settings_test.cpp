// The default setting strings of each kind: their count, the strings the devices are picky about,
// the terminators, and every string against the documented table.
#include <gtest/gtest.h>

#include "orvek/devices/default_settings.h"
#include "support/default_setting_table.h"

namespace {

using orvek::devices::default_setting_strings;
using orvek::messages::DeviceKind;
using tabulon::testing::documented_setting_strings;

TEST(DefaultSettings, EachKindHasItsStringsInOrder) {
  const auto v3 = default_setting_strings(DeviceKind::LunetV3);
  ASSERT_EQ(v3.size(), 30u);  // the learning switch comes from the association command
  EXPECT_EQ(v3[0], "O 3\r");
  EXPECT_EQ(v3[1], "D \t\r");
  EXPECT_EQ(v3[5], "F  0\r");
  EXPECT_EQ(v3[6], "U 1 0\r");
  EXPECT_EQ(v3[7], "S 1 0\r");
  EXPECT_EQ(v3[8], "G 1 0\r");
  EXPECT_EQ(v3[29], "G 8 0\r");

  const auto v4 = default_setting_strings(DeviceKind::LunetV4);
  ASSERT_EQ(v4.size(), 78u);
  EXPECT_EQ(v4[2], "KO 0\n");
  EXPECT_EQ(v4[6 + 7 * 9 + 4], "LM 8 1.00000\n");
  EXPECT_EQ(v4[6 + 6], "KD 1 1 8\n");
  EXPECT_EQ(v4[77], "KD 8 3 0\n");

  const auto mux = default_setting_strings(DeviceKind::VornixV3);
  ASSERT_EQ(mux.size(), 23u);
  EXPECT_EQ(mux[0], "E 1\n");
  EXPECT_EQ(mux[9], "DR 1 4\n");
  EXPECT_EQ(mux[22], "ES 3 1\n");
}

TEST(DefaultSettings, EveryStringIsTheDocumentedOne) {
  for (const DeviceKind kind : {DeviceKind::LunetV3, DeviceKind::LunetV4, DeviceKind::VornixV3}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const std::vector<std::string> strings = default_setting_strings(kind);
    const std::vector<std::string> documented = documented_setting_strings(kind);
    ASSERT_EQ(strings.size(), documented.size());
    for (std::size_t i = 0; i < strings.size(); ++i) EXPECT_EQ(strings[i], documented[i]) << "string " << i + 1;
  }
}

}  // namespace
