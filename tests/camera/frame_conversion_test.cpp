#include "camera/frame_conversion.h"

#include <gtest/gtest.h>

namespace tabulon::camera {
namespace {

using platform::camera::CapturedFrame;
using platform::camera::PixelFormat;

CapturedFrame frame(PixelFormat format, std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> bytes) {
  return {format, width, height, std::move(bytes)};
}

std::vector<std::uint8_t> rgb_of(const CapturedFrame& f) {
  std::vector<std::uint8_t> rgb;
  auto done = convert_to_rgb(f, rgb);
  EXPECT_TRUE(done.has_value()) << (done ? "" : done.error());
  return rgb;
}

TEST(YcbcrToRgb, Bt601LimitedRangeWithClamping) {
  struct Case {
    std::uint8_t y, u, v;
    Rgb expected;
  };
  const Case cases[] = {
      {16, 128, 128, {0, 0, 0}},        // black
      {235, 128, 128, {255, 255, 255}},  // white
      {128, 128, 128, {130, 130, 130}},
      {128, 128, 255, {255, 27, 130}},  // red clamped
      {0, 0, 0, {0, 135, 0}},           // negative terms clamp to 0, the shift is arithmetic
      {255, 255, 255, {255, 125, 255}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ycbcr_to_rgb(c.y, c.u, c.v), c.expected) << int(c.y) << "," << int(c.u) << "," << int(c.v);
  }
}

TEST(ConvertToRgb, YuyvGivesTwoPixelsPerGroupSharingTheirChroma) {
  // Y0 U Y1 V: (16,128,128) black and (235,128,128) white; then (128,128,255) twice.
  const auto rgb = rgb_of(frame(PixelFormat::Yuyv, 2, 2, {16, 128, 235, 128, 128, 128, 128, 255}));
  EXPECT_EQ(rgb, (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255, 255, 27, 130, 255, 27, 130}));
}

TEST(ConvertYuyvToRgbx, GivesConvertToRgbsPixelsForEveryYuvTripleAndAnyLength) {
  // Every Y and V with a third of the U values (both ends among them), in groups whose second
  // pixel has the opposite Y.
  for (int u = 0; u < 256; u += 3) {
    std::vector<std::uint8_t> yuyv;
    for (int y = 0; y < 256; ++y) {
      for (int v = 0; v < 256; ++v) {
        yuyv.insert(yuyv.end(), {static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(u),
                                 static_cast<std::uint8_t>(255 - y), static_cast<std::uint8_t>(v)});
      }
    }
    const auto rgb = rgb_of(frame(PixelFormat::Yuyv, 512, 128, yuyv));
    std::vector<std::uint8_t> rgbx;
    ASSERT_TRUE(convert_yuyv_to_rgbx(yuyv, rgbx));
    ASSERT_EQ(rgbx.size(), rgb.size() / 3 * 4);
    for (std::size_t p = 0; p < rgb.size() / 3; ++p) {
      ASSERT_EQ(rgbx[4 * p], rgb[3 * p]) << "u " << u << " pixel " << p;
      ASSERT_EQ(rgbx[4 * p + 1], rgb[3 * p + 1]) << "u " << u << " pixel " << p;
      ASSERT_EQ(rgbx[4 * p + 2], rgb[3 * p + 2]) << "u " << u << " pixel " << p;
      ASSERT_EQ(rgbx[4 * p + 3], 255) << "u " << u << " pixel " << p;
    }
  }
  // Lengths around the sixteen pixels converted at a time, and a broken length.
  for (std::size_t groups : {0u, 1u, 7u, 8u, 9u, 15u, 17u}) {
    std::vector<std::uint8_t> yuyv;
    for (std::size_t i = 0; i < groups * 4; ++i) yuyv.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    std::vector<std::uint8_t> rgbx;
    ASSERT_TRUE(convert_yuyv_to_rgbx(yuyv, rgbx));
    const auto rgb = rgb_of(frame(PixelFormat::Yuyv, static_cast<std::uint32_t>(groups * 2), 1, yuyv));
    ASSERT_EQ(rgbx.size(), groups * 8) << groups;
    for (std::size_t p = 0; p < groups * 2; ++p) {
      EXPECT_EQ(std::vector<std::uint8_t>(rgbx.begin() + 4 * p, rgbx.begin() + 4 * p + 3),
                std::vector<std::uint8_t>(rgb.begin() + 3 * p, rgb.begin() + 3 * p + 3))
          << groups << " groups, pixel " << p;
    }
  }
  std::vector<std::uint8_t> rgbx;
  const auto broken = convert_yuyv_to_rgbx(std::vector<std::uint8_t>(10, 0), rgbx);
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error(), "frame processing failed: YUYV frame of 10 bytes is not made of whole 4-byte groups");
}

TEST(ConvertToRgb, Nv12TakesOneChromaPairPerTwoByTwoBlock) {
  // 4x2: luma 8 bytes, then one row of chroma pairs (U, V) for the two blocks.
  const std::vector<std::uint8_t> bytes = {16, 235, 128, 128, 16, 235, 128, 128,  // luma rows
                                           128, 128, 128, 255};                   // blocks: grey, red
  const auto rgb = rgb_of(frame(PixelFormat::Nv12, 4, 2, bytes));
  const std::vector<std::uint8_t> row = {0, 0, 0, 255, 255, 255, 255, 27, 130, 255, 27, 130};
  std::vector<std::uint8_t> expected = row;
  expected.insert(expected.end(), row.begin(), row.end());
  EXPECT_EQ(rgb, expected);
}

TEST(ConvertToRgb, GreyRgbAndBgr) {
  EXPECT_EQ(rgb_of(frame(PixelFormat::Grey, 2, 1, {7, 200})), (std::vector<std::uint8_t>{7, 7, 7, 200, 200, 200}));
  EXPECT_EQ(rgb_of(frame(PixelFormat::Rgb24, 1, 1, {1, 2, 3})), (std::vector<std::uint8_t>{1, 2, 3}));
  // The first and third byte of each whole pixel swap; a partial pixel at the end becomes zeros.
  EXPECT_EQ(rgb_of(frame(PixelFormat::Bgr24, 1, 1, {10, 20, 30, 99, 98})),
            (std::vector<std::uint8_t>{30, 20, 10, 0, 0}));
}

TEST(ConvertToRgb, RefusesFramesThatBreakTheirFormat) {
  const CapturedFrame cases[] = {
      frame(PixelFormat::Yuyv, 2, 2, std::vector<std::uint8_t>(10)),  // not whole 4-byte groups
      frame(PixelFormat::Nv12, 3, 2, std::vector<std::uint8_t>(9)),   // odd width
      frame(PixelFormat::Nv12, 2, 3, std::vector<std::uint8_t>(9)),   // odd height
      frame(PixelFormat::Nv12, 4, 2, std::vector<std::uint8_t>(11)),  // wrong length
      frame(PixelFormat::Mjpeg, 2, 2, {0xFF, 0xD8}),                  // not a raw format
  };
  for (const CapturedFrame& f : cases) {
    std::vector<std::uint8_t> rgb;
    auto done = convert_to_rgb(f, rgb);
    ASSERT_FALSE(done.has_value()) << f.bytes.size();
    EXPECT_EQ(done.error().rfind("frame processing failed: ", 0), 0u) << done.error();
  }
}

}  // namespace
}  // namespace tabulon::camera
