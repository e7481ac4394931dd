/*
 * Tests where the program's cameras come from: video device nodes in a folder, read through V4L2,
 * and synthetic ones from a setting. join_libraries puts two libraries behind one interface and
 * numbers the second one's cameras after the first's, so an index has to be translated on the way
 * in and in errors on the way out. The V4L2 tests use temporary folders and need no real camera.
 */
#include "platform/camera/system_cameras.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <fstream>

#include "application_db/db_fixture.h"
#include "platform/camera/synthetic_camera.h"
#include "platform/camera/v4l2_camera.h"

namespace tabulon::platform::camera {
namespace {

TEST(V4l2Cameras, FourccCodesMapToTheFormatsThisProgramConverts) {
  EXPECT_EQ(pixel_format_of_fourcc(V4L2_PIX_FMT_MJPEG), PixelFormat::Mjpeg);
  EXPECT_EQ(pixel_format_of_fourcc(V4L2_PIX_FMT_JPEG), PixelFormat::Mjpeg);
  EXPECT_EQ(pixel_format_of_fourcc(V4L2_PIX_FMT_YUYV), PixelFormat::Yuyv);
  EXPECT_EQ(pixel_format_of_fourcc(V4L2_PIX_FMT_NV12), PixelFormat::Nv12);
  EXPECT_EQ(pixel_format_of_fourcc(V4L2_PIX_FMT_GREY), PixelFormat::Grey);
  EXPECT_EQ(pixel_format_of_fourcc(V4L2_PIX_FMT_RGB24), PixelFormat::Rgb24);
  EXPECT_EQ(pixel_format_of_fourcc(V4L2_PIX_FMT_BGR24), PixelFormat::Bgr24);
  // A format without a conversion still gets a value, Other, and is not an error.
  EXPECT_EQ(pixel_format_of_fourcc(V4L2_PIX_FMT_H264), PixelFormat::Other);
}

TEST(V4l2Cameras, AFolderWithoutVideoNodesListsNothingAndOpensNothing) {
  tabulon::testing::TempDir dir;
  std::ofstream(dir / "videoX");  // not a video node name
  auto library = make_v4l2_library(dir.path());
  auto devices = library->list_devices();
  ASSERT_TRUE(devices.has_value()) << devices.error();
  EXPECT_TRUE(devices->empty());
  auto opened = library->open(0);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(), "no camera with index 0");
}

TEST(V4l2Cameras, ANodeThatCannotBeReadFailsTheListing) {
  tabulon::testing::TempDir dir;
  std::ofstream(dir / "video0") << "not a device";
  auto devices = make_v4l2_library(dir.path())->list_devices();
  ASSERT_FALSE(devices.has_value());
  // Only the start is compared, since the reason after the colon comes from the system.
  EXPECT_EQ(devices.error().rfind("cannot read " + (dir / "video0").string() + ": ", 0), 0u) << devices.error();
}

TEST(SystemCameras, SyntheticCamerasComeFirstThenTheOthersInOneNumbering) {
  auto joined = join_libraries(make_synthetic_library({{PixelFormat::Yuyv, 8, 8}}),
                               make_synthetic_library({{PixelFormat::Grey, 8, 8}, {PixelFormat::Rgb24, 4, 4}}));
  auto devices = joined->list_devices();
  ASSERT_TRUE(devices.has_value());
  ASSERT_EQ(devices->size(), 3u);
  // Camera 1 of the second library becomes 2, as the first library holds one camera.
  EXPECT_EQ((*devices)[2].index, 2u);
  EXPECT_EQ((*devices)[2].name, "Synthetic camera (rgb24 4x4)");
  auto third = joined->open(2);
  ASSERT_TRUE(third.has_value());
  EXPECT_EQ((*third)->format().pixel_format, PixelFormat::Rgb24);
  EXPECT_FALSE(joined->open(1).has_value());  // grey only
  // An index past both lists is refused under the number that was asked for.
  for (const std::uint32_t missing : {3u, 7u}) {
    auto none = joined->open(missing);
    ASSERT_FALSE(none.has_value());
    // Index 3 is 2 within the second library, so passing on that library's own message would name
    // the wrong camera.
    EXPECT_EQ(none.error(), "no camera with index " + std::to_string(missing));
  }

  // Answers any name with a setting that has no valid size; the whole call then fails instead of
  // going on without synthetic cameras.
  const auto bad = [](std::string_view) -> std::optional<std::string> { return "yuyv:big"; };
  EXPECT_FALSE(system_cameras(bad).has_value());
}

}  // namespace
}  // namespace tabulon::platform::camera
