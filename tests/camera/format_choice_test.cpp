/*
 * Checks which camera mode is picked from an offered list, or that none is when no usable one is
 * left.
 */
#include "platform/camera/format_choice.h"

#include <gtest/gtest.h>

namespace tabulon::platform::camera {
namespace {

using F = PixelFormat;

// The rules apply in order, each deciding only what the one before left tied: 640x480 at 60 beats
// 1920x1080 at 15 on rate alone. List order matters only between modes equal in rate and
// resolution, so reordering the rows of the tie case changes its answer.
TEST(ChooseFormat, HighestRateThenGreatestResolutionThenLastListed) {
  struct Case {
    // Printed when a case fails, to tell which row it was.
    const char* what;
    std::vector<CameraFormat> offered;
    std::optional<CameraFormat> expected;
  };
  const Case cases[] = {
      {"1920x1080 beats 1280x720",
       {{1280, 720, 30, F::Yuyv}, {1920, 1080, 30, F::Yuyv}},
       CameraFormat{1920, 1080, 30, F::Yuyv}},
      {"1920x1200 beats 1920x1080",
       {{1920, 1200, 30, F::Mjpeg}, {1920, 1080, 30, F::Mjpeg}},
       CameraFormat{1920, 1200, 30, F::Mjpeg}},
      {"equal resolution: the later one",
       {{640, 480, 30, F::Mjpeg}, {640, 480, 30, F::Yuyv}},
       CameraFormat{640, 480, 30, F::Yuyv}},
      {"frame rate before resolution",
       {{1920, 1080, 15, F::Yuyv}, {640, 480, 60, F::Nv12}},
       CameraFormat{640, 480, 60, F::Nv12}},
      // Grey and unknown kinds are left out before the top rate is taken, so the colour mode opens.
      {"fastest modes grey",
       {{640, 480, 60, F::Grey}, {1280, 720, 60, F::Other}, {640, 480, 30, F::Bgr24}},
       CameraFormat{640, 480, 30, F::Bgr24}},
      {"only grey", {{640, 480, 30, F::Grey}}, std::nullopt},
      {"nothing offered", {}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(choose_format(c.offered), c.expected) << c.what;
}

}  // namespace
}  // namespace tabulon::platform::camera
