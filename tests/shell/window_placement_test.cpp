// Where a centred window goes on its screen's work area.
#include <gtest/gtest.h>

#include "shell/desktop/web_window.h"

namespace tabulon::shell::desktop {
namespace {

TEST(CentredOrigin, CentresWithinTheAreaAndNeverStartsBeforeIt) {
  struct Case {
    int area_start, area_length, window_length, origin;
  };
  const Case cases[] = {
      {0, 1920, 698, 611},
      {40, 1040, 280, 420},    // a panel above the work area
      {0, 1024, 1024, 0},      // exactly as large
      {0, 1024, 1400, 0},      // larger: kept at the edge, not pushed off-screen
      {1920, 1280, 1500, 1920},  // a second screen to the right
  };
  for (const Case& c : cases) {
    EXPECT_EQ(centred_origin(c.area_start, c.area_length, c.window_length), c.origin)
        << c.area_start << " " << c.area_length << " " << c.window_length;
  }
}

}  // namespace
}  // namespace tabulon::shell::desktop
