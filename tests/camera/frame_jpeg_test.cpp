/*
 * Tests the step that makes a JPEG file out of a captured frame. MJPEG frames are only cut after
 * their end marker, while raw formats are converted to pixels and then encoded. The encoder's
 * output is checked byte by byte in its headers, then with a TurboJPEG decoder, and against a
 * reference encoder fed with separately converted RGB pixels. Failures come back as text whose
 * prefix names the stage, and one encoder object serves several frames in a row, even after a
 * failure.
 */
#include "camera/frame_jpeg.h"

#include "camera/frame_conversion.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <array>
#include <map>

namespace tabulon::camera {
namespace {

using platform::camera::CapturedFrame;
using platform::camera::PixelFormat;
using Bytes = std::vector<std::uint8_t>;

TEST(SanitizeMjpegFrame, CutsAfterTheEndOfImageMarker) {
  struct Case {
    Bytes raw;
    Bytes expected;
  };
  // The length 00 06 counts its own two bytes, so the payload is FF D9 00 00. A search for the
  // first FF D9 would cut inside this segment; the right end is found only by jumping over
  // segments by their length.
  const Bytes app1_with_thumbnail_end = {0xFF, 0xE1, 0x00, 0x06, 0xFF, 0xD9, 0x00, 0x00};
  Bytes with_thumbnail = {0xFF, 0xD8};
  with_thumbnail.insert(with_thumbnail.end(), app1_with_thumbnail_end.begin(), app1_with_thumbnail_end.end());
  // A scan whose data holds a stuffed FF 00 and a restart marker, then the end.
  const Bytes scan = {0xFF, 0xDA, 0x00, 0x02, 0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD3, 0x56};
  with_thumbnail.insert(with_thumbnail.end(), scan.begin(), scan.end());
  // Copied before the tail is added, so that the expected file ends at the first FF D9 behind the
  // scan. The input gets a second FF D9 after the stray AA, which catches a search from the back.
  Bytes thumbnail_expected = with_thumbnail;
  thumbnail_expected.insert(thumbnail_expected.end(), {0xFF, 0xD9});
  with_thumbnail.insert(with_thumbnail.end(), {0xFF, 0xD9, 0xAA, 0xFF, 0xD9});

  const Case cases[] = {
      {{0xFF, 0xD8, 0xFF, 0xD9}, {0xFF, 0xD8, 0xFF, 0xD9}},
      {{0xFF, 0xD8, 0xFF, 0xD9, 0, 0, 0}, {0xFF, 0xD8, 0xFF, 0xD9}},
      {{0xFF, 0xD8, 0xFF, 0xFF, 0xD9, 0x11}, {0xFF, 0xD8, 0xFF, 0xFF, 0xD9}},  // fill byte before the marker
      {with_thumbnail, thumbnail_expected},  // the thumbnail's FF D9 and the scan's FF 00 / RST do not end it
  };
  for (const Case& c : cases) {
    auto cut = sanitize_mjpeg_frame(c.raw);
    ASSERT_TRUE(cut.has_value()) << cut.error();
    EXPECT_EQ(*cut, c.expected);
  }
}

TEST(SanitizeMjpegFrame, ReportsAMissingStartOrEnd) {
  struct Case {
    Bytes raw;
    std::string error;
  };
  // The start marker has to be the first two bytes: in the second case FF D8 stands at offset 2
  // and does not count. A D9 without FF before it is no marker. In the last case the segment
  // claims 0x10 = 16 bytes but only 6 are left from its length field on, so the FF D9 lies within
  // its payload and the end counts as missing.
  const Case cases[] = {
      {{}, "MJPEG frame missing SOI (FFD8), raw_len=0"},
      {{0xFF, 0xD9, 0xFF, 0xD8}, "MJPEG frame missing SOI (FFD8), raw_len=4"},
      {{0xFF, 0xD8}, "MJPEG frame missing EOI (FFD9) after SOI, raw_len=2, soi=0"},
      {{0xFF, 0xD8, 0xD9}, "MJPEG frame missing EOI (FFD9) after SOI, raw_len=3, soi=0"},
      {{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0xFF, 0xD9}, "MJPEG frame missing EOI (FFD9) after SOI, raw_len=8, soi=0"},
  };
  for (const Case& c : cases) {
    auto cut = sanitize_mjpeg_frame(c.raw);
    ASSERT_FALSE(cut.has_value());
    EXPECT_EQ(cut.error(), c.error);
  }
}

// The file's segments up to the scan, as (marker, payload).
std::vector<std::pair<std::uint8_t, Bytes>> header_segments(const Bytes& jpeg) {
  std::vector<std::pair<std::uint8_t, Bytes>> out;
  // Starts behind the two bytes of FF D8. A segment's length includes the length field but not the
  // marker, so the payload runs from pos + 4 to pos + 2 + length, where the next marker stands. A
  // 14-byte payload has length 16 and moves pos by 18.
  std::size_t pos = 2;
  while (pos + 4 <= jpeg.size()) {
    const std::uint8_t marker = jpeg[pos + 1];
    const std::size_t length = (std::size_t{jpeg[pos + 2]} << 8) | jpeg[pos + 3];
    out.emplace_back(marker, Bytes(jpeg.begin() + pos + 4, jpeg.begin() + pos + 2 + length));
    // Behind the scan header comes compressed data without lengths, which cannot be walked this
    // way.
    if (marker == 0xDA) break;
    pos += 2 + length;
  }
  return out;
}

// T.81 Annex K tables in zig-zag order are what DQT carries; in natural order here, so compare
// the multiset via natural positions: the encoder writes zig-zag, so map back.
constexpr std::array<int, 64> kZigzag = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                         12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                         35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                         58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
constexpr std::array<int, 64> kLuminance = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                            14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                            18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                            49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::array<int, 64> kChrominance = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                              24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                              99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                              99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Scales a table to quality 60 by the libjpeg rule: above 50 the percentage is 200 - 2 * 60 = 80,
// with 50 added for rounding. Entry i is taken from natural position kZigzag[i]: for i = 2 that is
// position 8, luminance 12, and (12 * 80 + 50) / 100 = 10. The clamp keeps entries within the
// 1..255 that an 8-bit table can hold.
Bytes quality60(const std::array<int, 64>& natural) {
  Bytes zigzag(64);
  for (int i = 0; i < 64; ++i) zigzag[i] = static_cast<std::uint8_t>(std::clamp((natural[kZigzag[i]] * 80 + 50) / 100, 1, 255));
  return zigzag;
}

TEST(EncodeFrameJpeg, WritesBaselineJfif102WithFullChromaAndQuality60Tables) {
  FrameEncoder encoder;
  CapturedFrame f{PixelFormat::Yuyv, 2, 2, {16, 128, 235, 128, 128, 128, 128, 255}};
  auto jpeg = encoder.encode_frame_jpeg(f);
  ASSERT_TRUE(jpeg.has_value()) << jpeg.error();
  ASSERT_GE(jpeg->size(), 4u);
  EXPECT_EQ((*jpeg)[0], 0xFF);
  EXPECT_EQ((*jpeg)[1], 0xD8);
  EXPECT_EQ((*jpeg)[jpeg->size() - 2], 0xFF);
  EXPECT_EQ((*jpeg)[jpeg->size() - 1], 0xD9);

  const auto segments = header_segments(*jpeg);
  std::vector<std::uint8_t> order;
  for (const auto& [marker, payload] : segments) order.push_back(marker);
  // The exact order is pinned: APP0, the frame header, two quantisation tables, four Huffman
  // tables, then the scan. The checks below pick segments by position and rely on it.
  EXPECT_EQ(order, (std::vector<std::uint8_t>{0xE0, 0xC0, 0xDB, 0xDB, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA}));

  // APP0: "JFIF\0", version 1.02, no units, density 1 x 1, no thumbnail.
  EXPECT_EQ(segments[0].second, (Bytes{'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, 0, 0}));
  // SOF0: 8-bit, 2 x 2, three components with 1 x 1 sampling; Y on table 0, Cb and Cr on table 1.
  EXPECT_EQ(segments[1].second, (Bytes{8, 0, 2, 0, 2, 3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1}));
  // The first payload byte of a quantisation table holds the precision in its high half (0 for
  // 8-bit) and the table number in its low half, hence 0 for luminance and 1 for chrominance.
  Bytes luminance = {0};
  const Bytes lum60 = quality60(kLuminance);
  luminance.insert(luminance.end(), lum60.begin(), lum60.end());
  Bytes chrominance = {1};
  const Bytes chr60 = quality60(kChrominance);
  chrominance.insert(chrominance.end(), chr60.begin(), chr60.end());
  EXPECT_EQ(segments[2].second, luminance);
  EXPECT_EQ(segments[3].second, chrominance);

  // A decoder agrees: 2 x 2 and 4:4:4.
  tjhandle d = tjInitDecompress();
  int width = 0, height = 0, subsampling = -1, colorspace = -1;
  ASSERT_EQ(tjDecompressHeader3(d, jpeg->data(), jpeg->size(), &width, &height, &subsampling, &colorspace), 0);
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 2);
  EXPECT_EQ(subsampling, TJSAMP_444);

  // A flat picture keeps its colour through the round trip.
  Bytes flat;
  for (int i = 0; i < 16 * 16; ++i) flat.insert(flat.end(), {255, 27, 130});
  auto flat_jpeg = encoder.encode_frame_jpeg({PixelFormat::Rgb24, 16, 16, flat});
  ASSERT_TRUE(flat_jpeg.has_value());
  Bytes rgb(flat.size());
  ASSERT_EQ(tjDecompress2(d, flat_jpeg->data(), flat_jpeg->size(), rgb.data(), 16, 0, 16, TJPF_RGB, 0), 0);
  tjDestroy(d);
  // JPEG is lossy even for one colour: the first luminance step is (16 * 80 + 50) / 100 = 13,
  // which is 13 / 8 or about 1.6 levels in a flat block. Rounding there and in the chroma moves a
  // channel by a few levels, so 4 are allowed.
  for (std::size_t i = 0; i < rgb.size(); ++i) ASSERT_NEAR(rgb[i], flat[i], 4) << i;
}

TEST(EncodeFrameJpeg, AYuyvFramesFileIsTheOneItsRgbPixelsGive) {
  // Sizes with and without a remainder beyond the sixteen pixels converted at a time.
  for (const auto& [width, height] : {std::pair<std::uint32_t, std::uint32_t>{64, 48}, {34, 7}}) {
    // YUYV takes two bytes a pixel. At 34 x 7 a row leaves 2 pixels beyond its groups of sixteen
    // and the whole picture of 238 leaves 14; 64 x 48 leaves none.
    CapturedFrame f{PixelFormat::Yuyv, width, height, {}};
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < std::size_t{width} * height * 2; ++i) {
      // Unsigned arithmetic wraps, and the fixed seed gives the same picture in each run. The top
      // byte is used because the low bits of such a generator repeat after short periods.
      seed = seed * 1664525u + 1013904223u;
      f.bytes.push_back(static_cast<std::uint8_t>(seed >> 24));
    }
    std::vector<std::uint8_t> rgb;
    ASSERT_TRUE(convert_to_rgb(f, rgb));
    platform::jpeg::JpegEncoder reference;
    auto expected = reference.encode_rgb(rgb, width, height, kJpegQuality);
    ASSERT_TRUE(expected.has_value());
    FrameEncoder encoder;
    auto jpeg = encoder.encode_frame_jpeg(f);
    ASSERT_TRUE(jpeg.has_value()) << jpeg.error();
    // Equal to the byte, not just similar: the path for YUYV has to feed the encoder exactly the
    // pixels that convert_to_rgb gives.
    EXPECT_EQ(*jpeg, *expected) << width << "x" << height;
  }
}

TEST(EncodeFrameJpeg, FailuresCarryThePrefix) {
  FrameEncoder encoder;
  struct Case {
    CapturedFrame frame;
    std::string starts_with;
  };
  // The first three fail in the conversion: 10 bytes are not whole groups of 4, a width of 3 is
  // odd, and 2 x 2 RGB needs 12 bytes but has 11. The grey frame has its full 65536 bytes and
  // converts, but JPEG stores a width in 16 bits, at most 65535, so the encoder refuses it.
  const Case cases[] = {
      {{PixelFormat::Yuyv, 2, 2, Bytes(10)}, "jpeg encode error: frame processing failed: "},
      {{PixelFormat::Nv12, 3, 2, Bytes(9)}, "jpeg encode error: frame processing failed: "},
      {{PixelFormat::Rgb24, 2, 2, Bytes(11)}, "jpeg encode error: frame processing failed: "},  // too few bytes
      {{PixelFormat::Grey, 65536, 1, Bytes(65536)}, "jpeg encode error: invalid image size"},
  };
  for (const Case& c : cases) {
    auto jpeg = encoder.encode_frame_jpeg(c.frame);
    ASSERT_FALSE(jpeg.has_value());
    EXPECT_EQ(jpeg.error().rfind(c.starts_with, 0), 0u) << jpeg.error();
  }
  // The encoder is still usable after a failure, and an excess of RGB bytes is ignored.
  EXPECT_TRUE(encoder.encode_frame_jpeg({PixelFormat::Rgb24, 1, 1, Bytes(7, 9)}).has_value());
}

TEST(FrameEncoder, MjpegFramesAreCutNotReencoded) {
  FrameEncoder encoder;
  // Four bytes cannot hold a 640 x 480 picture, yet they pass: the data is neither decoded nor
  // compared with the stated size, and only the trailing 1, 2 is dropped.
  auto jpeg = encoder.to_jpeg({PixelFormat::Mjpeg, 640, 480, {0xFF, 0xD8, 0xFF, 0xD9, 1, 2}});
  ASSERT_TRUE(jpeg.has_value());
  EXPECT_EQ(*jpeg, (Bytes{0xFF, 0xD8, 0xFF, 0xD9}));
}

}  // namespace
}  // namespace tabulon::camera
