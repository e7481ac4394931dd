// Where a centred window goes on its screen's work area, and how large a page may make it.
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

TEST(CappedInnerSize, NoSideGrowsBeyondTheWorkArea) {
  struct Case {
    WindowSize requested;
    std::optional<WindowSize> area;
    WindowSize given;
  };
  const Case cases[] = {
      {{16384, 16384}, WindowSize{1920, 1040}, {1920, 1040}},  // the largest a page may ask for
      {{698, 420}, WindowSize{1920, 1040}, {698, 420}},        // the splash page's own size
      {{1920, 1040}, WindowSize{1920, 1040}, {1920, 1040}},    // exactly the area
      {{3000, 600}, WindowSize{1280, 984}, {1280, 600}},       // each side on its own
      {{640, 5000}, WindowSize{1280, 984}, {640, 984}},
      {{2000, 2000}, std::nullopt, {2000, 2000}},      // no monitor known
      {{2000, 2000}, WindowSize{0, 0}, {2000, 2000}},  // nor its size
  };
  for (const Case& c : cases) {
    EXPECT_EQ(capped_inner_size(c.requested, c.area), c.given) << c.requested.width << "x" << c.requested.height;
  }
}

}  // namespace
}  // namespace tabulon::shell::desktop
