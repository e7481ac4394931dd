/*
 * Tests the made-up cameras that stand in for hardware. A setting is parsed into specs of format,
 * size and injected failures; a library built from such specs lists and opens them by position,
 * and an opened camera delivers generated frames until its configured failure. The frames of each
 * format listed here are also run through the real JPEG encoder, which ties their layout to what
 * the conversion expects.
 */
#include "platform/camera/synthetic_camera.h"

#include <gtest/gtest.h>

#include "camera/frame_jpeg.h"

namespace tabulon::platform::camera {
namespace {

TEST(SyntheticCameras, SettingListsCamerasWithFormatSizeAndInjectedFailures) {
  auto cameras = parse_synthetic_cameras(
      "yuyv:640x480,mjpeg:320x240:fail-capture,nv12:64x32:fail-open,rgb24:8x8:fail-capture-after=90");
  ASSERT_TRUE(cameras.has_value()) << cameras.error();
  ASSERT_EQ(cameras->size(), 4u);
  EXPECT_EQ((*cameras)[0].pixel_format, PixelFormat::Yuyv);
  EXPECT_EQ((*cameras)[1].width, 320u);
  EXPECT_EQ((*cameras)[1].height, 240u);
  EXPECT_TRUE((*cameras)[1].fail_capture);
  // Without a count the failure starts at once: no frame is delivered before it.
  EXPECT_EQ((*cameras)[1].frames_before_failure, 0u);
  EXPECT_TRUE((*cameras)[2].fail_open);
  EXPECT_TRUE((*cameras)[3].fail_capture);
  EXPECT_EQ((*cameras)[3].frames_before_failure, 90u);
  // An empty setting is valid and means no cameras, whereas an empty entry after a comma is
  // refused below.
  EXPECT_TRUE(parse_synthetic_cameras("")->empty());

  // One bad entry refuses the whole setting, even behind a good one. Besides unknown words and
  // missing parts this covers a zero size, an odd YUYV width (two pixels share one group), and
  // counts that are empty, negative or followed by other characters.
  for (const char* bad : {"yuyv", "h264:640x480", "yuyv:640", "yuyv:0x480", "yuyv:641x480", "grey:10x10:explode",
                          "yuyv:640x480,", "yuyv:8x8:fail-capture-after=", "yuyv:8x8:fail-capture-after=-1",
                          "yuyv:8x8:fail-capture-after=2x"}) {
    auto parsed = parse_synthetic_cameras(bad);
    ASSERT_FALSE(parsed.has_value()) << bad;
    EXPECT_NE(parsed.error().find("TABULON_SYNTHETIC_CAMERAS"), std::string::npos);
  }
}

TEST(SyntheticCameras, EveryFormatBecomesAJpegOfItsSize) {
  tabulon::camera::FrameEncoder encoder;
  for (PixelFormat format : {PixelFormat::Mjpeg, PixelFormat::Yuyv, PixelFormat::Nv12, PixelFormat::Grey,
                             PixelFormat::Rgb24, PixelFormat::Bgr24}) {
    const CapturedFrame frame = synthetic_frame({format, 64, 48}, 3);
    EXPECT_EQ(frame.pixel_format, format);
    auto jpeg = encoder.to_jpeg(frame);
    ASSERT_TRUE(jpeg.has_value()) << pixel_format_name(format) << ": " << jpeg.error();
    // SOF0 carries the height and width.
    const auto& b = *jpeg;
    bool found = false;
    // Counted from the FF, the segment has its length at 2 and 3, the precision at 4, the height
    // at 5 and 6 and the width at 7 and 8, high byte first. The loop bound keeps i + 8 inside the
    // file.
    for (std::size_t i = 0; i + 8 < b.size(); ++i) {
      if (b[i] == 0xFF && b[i + 1] == 0xC0) {
        EXPECT_EQ((b[i + 5] << 8) | b[i + 6], 48) << pixel_format_name(format);
        EXPECT_EQ((b[i + 7] << 8) | b[i + 8], 64) << pixel_format_name(format);
        found = true;
        break;
      }
    }
    EXPECT_TRUE(found) << pixel_format_name(format);
  }
}

TEST(SyntheticCameras, LibraryListsOpensAndFailsAsConfigured) {
  // The two flags after the size are fail_open and fail_capture, so camera 2 cannot be opened,
  // while camera 3 opens and then fails to capture.
  auto library = make_synthetic_library({{PixelFormat::Yuyv, 64, 48},
                                         {PixelFormat::Grey, 64, 48},
                                         {PixelFormat::Rgb24, 8, 8, true, false},
                                         {PixelFormat::Nv12, 8, 8, false, true}});
  auto devices = library->list_devices();
  ASSERT_TRUE(devices.has_value());
  ASSERT_EQ(devices->size(), 4u);
  EXPECT_EQ((*devices)[0].index, 0u);
  EXPECT_EQ((*devices)[0].name, "Synthetic camera (yuyv 64x48)");
  EXPECT_EQ((*devices)[3].index, 3u);

  auto camera = library->open(0);
  ASSERT_TRUE(camera.has_value());
  EXPECT_TRUE((*camera)->capture().has_value());

  auto grey = library->open(1);  // a grey-only camera offers nothing this program chooses
  ASSERT_FALSE(grey.has_value());
  EXPECT_TRUE(grey.error().ends_with("Failed to fulfill requested format")) << grey.error();
  EXPECT_FALSE(library->open(2).has_value());
  EXPECT_FALSE(library->open(9).has_value());
  auto failing = library->open(3);
  ASSERT_TRUE(failing.has_value());
  EXPECT_FALSE((*failing)->capture().has_value());

  // Unplugged while it streams: two frames, then every capture fails.
  auto unplugged = make_synthetic_library({{PixelFormat::Yuyv, 8, 8, false, true, 2}})->open(0);
  ASSERT_TRUE(unplugged.has_value());
  // Two frames come before the failure, and it lasts: later captures do not recover.
  for (bool delivers : {true, true, false, false}) EXPECT_EQ((*unplugged)->capture().has_value(), delivers);
}

}  // namespace
}  // namespace tabulon::platform::camera
