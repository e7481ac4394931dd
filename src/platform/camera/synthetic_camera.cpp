/*
 * Draws colour bars with a moving square, converts the picture to a camera's pixel format and
 * serves it through the CameraLibrary and OpenCamera interfaces. The setting's text becomes specs
 * in parse_synthetic_cameras(), the specs become a library, and open() turns one spec into a
 * camera. A camera draws and converts its whole loop of frames on construction, so capture() has
 * only to copy out the next one. The library holds just the specs; an opened camera has its own
 * copy and its own frame counter, starting at 0.
 */
#include "platform/camera/synthetic_camera.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <mutex>

#include "platform/camera/format_choice.h"
#include "platform/jpeg/jpeg_encoder.h"

namespace tabulon::platform::camera {
namespace {

// The rate the cameras report. capture() does not wait for it, so frames come as fast as the
// caller asks.
constexpr double kFrameRate = 30;
constexpr std::uint32_t kSquare = 32;  // side of the moving square, pixels
// Raw cameras keep the same number, and synthetic_frame() wraps its frame number at it.
constexpr std::size_t kMjpegFrames = 8;  // distinct JPEG frames kept for an MJPEG camera

struct NamedFormat {
  std::string_view name;
  PixelFormat format;
};
// Read in both directions: the parser looks up by name, pixel_format_name() by format.
// PixelFormat::Other has no row, so the setting cannot ask for it.
constexpr std::array<NamedFormat, 6> kFormats = {{{"mjpeg", PixelFormat::Mjpeg},
                                                  {"yuyv", PixelFormat::Yuyv},
                                                  {"nv12", PixelFormat::Nv12},
                                                  {"grey", PixelFormat::Grey},
                                                  {"rgb24", PixelFormat::Rgb24},
                                                  {"bgr24", PixelFormat::Bgr24}}};

struct Rgb {
  std::uint8_t r, g, b;
};
constexpr std::array<Rgb, 8> kBars = {{{235, 235, 235}, {235, 235, 16}, {16, 235, 235}, {16, 235, 16},
                                       {235, 16, 235}, {235, 16, 16}, {16, 16, 235}, {16, 16, 16}}};

// Full-range BT.601 is close enough for a test picture; the limited-range decoder only tints it.
std::array<std::uint8_t, 3> to_yuv(Rgb c) {
  // Each row of weights is scaled by 256, hence the shift by 8. The luma weights add up to 256 and
  // the chroma weights to 0, so a grey keeps its value and gets 128 for u and v. The square's
  // {255, 128, 0} becomes y 151, u 42, v 202.
  const int y = (77 * c.r + 150 * c.g + 29 * c.b) >> 8;
  const int u = ((-43 * c.r - 85 * c.g + 128 * c.b) >> 8) + 128;
  const int v = ((128 * c.r - 107 * c.g - 21 * c.b) >> 8) + 128;
  const auto clamp = [](int x) { return static_cast<std::uint8_t>(std::clamp(x, 0, 255)); };
  return {clamp(y), clamp(u), clamp(v)};
}

// The colour of one pixel of frame `number`, computed without any stored picture. At 640x480 the
// square's top is 240 - 16 = 224 and its left edge moves 8 pixels a frame, wrapping at 640 - 32 =
// 608. In a picture no wider than the square, travel is 1, which keeps the remainder defined and
// the square at the left edge.
Rgb pixel_at(const SyntheticCameraSpec& spec, std::uint32_t x, std::uint32_t y, std::uint64_t number) {
  const std::uint32_t travel = spec.width > kSquare ? spec.width - kSquare : 1;
  const auto left = static_cast<std::uint32_t>((number * 8) % travel);
  const std::uint32_t top = spec.height / 2 > kSquare / 2 ? spec.height / 2 - kSquare / 2 : 0;
  if (x >= left && x < left + kSquare && y >= top && y < top + kSquare) return {255, 128, 0};
  // Scales x to a bar number: at width 640, x = 79 gives 632 / 640 = 0 and x = 80 gives 1.
  // Widening x to size_t first keeps the product from overflowing.
  return kBars[std::min<std::size_t>(kBars.size() - 1, std::size_t{x} * kBars.size() / spec.width)];
}

std::vector<std::uint8_t> rgb_picture(const SyntheticCameraSpec& spec, std::uint64_t number) {
  std::vector<std::uint8_t> rgb(std::size_t{spec.width} * spec.height * 3);
  std::uint8_t* out = rgb.data();
  for (std::uint32_t y = 0; y < spec.height; ++y) {
    for (std::uint32_t x = 0; x < spec.width; ++x, out += 3) {
      const Rgb c = pixel_at(spec, x, y, number);
      out[0] = c.r;
      out[1] = c.g;
      out[2] = c.b;
    }
  }
  return rgb;
}

// Converts a packed RGB picture to the spec's raw layout. Mjpeg is encoded in the SyntheticCamera
// constructor instead, so it yields an empty buffer here, as Other does.
std::vector<std::uint8_t> encode_raw(const SyntheticCameraSpec& spec, const std::vector<std::uint8_t>& rgb) {
  const std::size_t pixels = std::size_t{spec.width} * spec.height;
  std::vector<std::uint8_t> out;
  switch (spec.pixel_format) {
    case PixelFormat::Rgb24: return rgb;
    case PixelFormat::Bgr24:
      out = rgb;
      for (std::size_t i = 0; i < out.size(); i += 3) std::swap(out[i], out[i + 2]);
      return out;
    case PixelFormat::Grey:
      out.resize(pixels);
      for (std::size_t i = 0; i < pixels; ++i) out[i] = to_yuv({rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]})[0];
      return out;
    case PixelFormat::Yuyv:
      out.resize(pixels * 2);
      // Two neighbouring pixels share four bytes, Y0 U Y1 V, with the chroma taken from the left
      // one. The loop runs over the picture as one long row, so the width must be even or a pair
      // would straddle two rows; the parser refuses odd widths.
      for (std::size_t i = 0; i + 1 < pixels; i += 2) {
        const auto a = to_yuv({rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]});
        const auto b = to_yuv({rgb[3 * i + 3], rgb[3 * i + 4], rgb[3 * i + 5]});
        out[2 * i] = a[0];
        out[2 * i + 1] = a[1];
        out[2 * i + 2] = b[0];
        out[2 * i + 3] = a[2];
      }
      return out;
    case PixelFormat::Nv12: {
      // A full plane of luma, then a half-height plane of interleaved U and V: at 640x480, 307200
      // + 153600 = 460800 bytes. Width and height must both be even for the 2x2 blocks to cover
      // the picture, which the parser checks.
      out.resize(pixels * 3 / 2);
      for (std::size_t i = 0; i < pixels; ++i) out[i] = to_yuv({rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]})[0];
      for (std::uint32_t y = 0; y + 1 < spec.height; y += 2) {
        for (std::uint32_t x = 0; x + 1 < spec.width; x += 2) {
          const std::size_t i = std::size_t{y} * spec.width + x;
          const auto c = to_yuv({rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]});
          // The chroma of a block comes from its top-left pixel. At 640x480 the block at x = 2, y
          // = 2 writes its U at 307200 + 640 + 2 = 307842 and its V right after.
          const std::size_t at = pixels + std::size_t{y / 2} * spec.width + x;
          out[at] = c[1];
          out[at + 1] = c[2];
        }
      }
      return out;
    }
    case PixelFormat::Mjpeg:
    case PixelFormat::Other:
      break;
  }
  return out;
}

// A short loop of prepared frames, so a synthetic camera costs little beside the work it is there
// to exercise (one copy per capture, as a real device's buffer is copied out).
class SyntheticCamera : public OpenCamera {
 public:
  explicit SyntheticCamera(SyntheticCameraSpec spec) : spec_(spec) {
    if (spec_.pixel_format == PixelFormat::Mjpeg) {
      jpeg::JpegEncoder encoder;
      for (std::size_t n = 0; n < kMjpegFrames; ++n) {
        auto encoded = encoder.encode_rgb(rgb_picture(spec_, n), spec_.width, spec_.height, 80);
        // A picture the encoder refuses leaves a frame of just the stray bytes, so the loop still
        // has kMjpegFrames entries.
        std::vector<std::uint8_t> bytes = encoded ? std::move(*encoded) : std::vector<std::uint8_t>{};
        bytes.insert(bytes.end(), {0x00, 0xFF, 0xD9, 0x00});  // stray bytes after the image
        mjpeg_.push_back(std::move(bytes));
      }
    } else {
      for (std::size_t n = 0; n < kMjpegFrames; ++n) raw_.push_back(encode_raw(spec_, rgb_picture(spec_, n)));
    }
  }

  base::Expected<CapturedFrame, std::string> capture() override {
    // A failed capture does not advance number_, so once the failures begin they go on. With
    // frames_before_failure = 3, frames 0, 1 and 2 are delivered and later calls fail; with the
    // default 0 the first call fails already.
    if (spec_.fail_capture && number_ >= spec_.frames_before_failure) {
      return base::unexpected(std::string("synthetic camera: capture failed (injected)"));
    }
    // The constructor filled just one of the two loops, the one picked here by the same test.
    const auto& frames = spec_.pixel_format == PixelFormat::Mjpeg ? mjpeg_ : raw_;
    CapturedFrame frame{spec_.pixel_format, spec_.width, spec_.height, frames[number_ % frames.size()]};
    ++number_;
    return frame;
  }

  CameraFormat format() const override { return {spec_.width, spec_.height, kFrameRate, spec_.pixel_format}; }

 private:
  SyntheticCameraSpec spec_;
  std::vector<std::vector<std::uint8_t>> mjpeg_;
  std::vector<std::vector<std::uint8_t>> raw_;
  std::uint64_t number_ = 0;
};

// A camera's index is its place in the list of specs. One marked fail_open is still listed and
// refuses only when opened.
class SyntheticLibrary : public CameraLibrary {
 public:
  explicit SyntheticLibrary(std::vector<SyntheticCameraSpec> cameras) : cameras_(std::move(cameras)) {}

  base::Expected<std::vector<CameraDevice>, std::string> list_devices() override {
    std::vector<CameraDevice> devices;
    for (std::uint32_t i = 0; i < cameras_.size(); ++i) {
      const SyntheticCameraSpec& c = cameras_[i];
      devices.push_back({i,
                         "Synthetic camera (" + std::string(pixel_format_name(c.pixel_format)) + " " +
                             std::to_string(c.width) + "x" + std::to_string(c.height) + ")",
                         "synthetic:" + std::to_string(i)});
    }
    return devices;
  }

  base::Expected<std::unique_ptr<OpenCamera>, std::string> open(std::uint32_t index) override {
    if (index >= cameras_.size()) return base::unexpected(no_camera_text(index));
    const SyntheticCameraSpec& spec = cameras_[index];
    if (spec.fail_open) return base::unexpected(std::string("synthetic camera: cannot open the device (injected)"));
    const CameraFormat offered{spec.width, spec.height, kFrameRate, spec.pixel_format};
    // Goes through the same choice as a real device, so a grey camera can be configured and listed
    // but is refused here.
    if (!choose_format({offered})) {
      return base::unexpected("cannot initialise camera " + std::to_string(index) + ": " + std::string(kNoFormatText));
    }
    return std::unique_ptr<OpenCamera>(std::make_unique<SyntheticCamera>(spec));
  }

 private:
  std::vector<SyntheticCameraSpec> cameras_;
};

// Keeps empty parts: "a,,b" gives three, and an empty text gives one. The views point into `text`,
// which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Accepts a whole decimal number from 1 to 8192, with no sign, space or trailing character.
// `value` may already be overwritten when this returns false, so callers drop the spec then.
bool read_side(std::string_view text, std::uint32_t& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value > 0 && value <= 8192;
}

bool read_count(std::string_view text, std::uint64_t& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

constexpr std::string_view kFailCaptureAfter = "fail-capture-after=";

}  // namespace

std::string_view pixel_format_name(PixelFormat format) {
  for (const NamedFormat& f : kFormats) {
    if (f.format == format) return f.name;
  }
  return "other";
}

// One bad entry fails the whole setting, and the cameras read before it are dropped.
base::Expected<std::vector<SyntheticCameraSpec>, std::string> parse_synthetic_cameras(std::string_view text) {
  std::vector<SyntheticCameraSpec> cameras;
  // split() would turn an empty text into one empty entry, which is refused; no text means no
  // cameras.
  if (text.empty()) return cameras;
  for (std::string_view entry : split(text, ',')) {
    const auto bad = [&] {
      return base::unexpected(std::string(kSyntheticCamerasVariable) + ": cannot read the entry \"" +
                              std::string(entry) +
                              "\" (expected FORMAT:WIDTHxHEIGHT[:fail-open][:fail-capture|:fail-capture-after=N])");
    };
    const std::vector<std::string_view> parts = split(entry, ':');
    if (parts.size() < 2) return bad();
    SyntheticCameraSpec spec;
    // For "yuyv:640x480:fail-capture-after=3" the parts are the format name, the size, cut at its
    // 'x' into 640 and 480, and one option. Names match exactly, in lower case.
    const auto named = std::find_if(kFormats.begin(), kFormats.end(), [&](const NamedFormat& f) { return f.name == parts[0]; });
    if (named == kFormats.end()) return bad();
    spec.pixel_format = named->format;
    const std::size_t x = parts[1].find('x');
    if (x == std::string_view::npos || !read_side(parts[1].substr(0, x), spec.width) ||
        !read_side(parts[1].substr(x + 1), spec.height)) {
      return bad();
    }
    if ((spec.pixel_format == PixelFormat::Yuyv && spec.width % 2 != 0) ||
        (spec.pixel_format == PixelFormat::Nv12 && (spec.width % 2 != 0 || spec.height % 2 != 0))) {
      return bad();
    }
    // Options may come in any order; an unknown one, or a count that is not a plain number,
    // refuses the entry.
    for (std::size_t i = 2; i < parts.size(); ++i) {
      if (parts[i] == "fail-open") {
        spec.fail_open = true;
      } else if (parts[i] == "fail-capture" ||
                 (parts[i].starts_with(kFailCaptureAfter) &&
                  read_count(parts[i].substr(kFailCaptureAfter.size()), spec.frames_before_failure))) {
        spec.fail_capture = true;
      } else {
        return bad();
      }
    }
    cameras.push_back(spec);
  }
  return cameras;
}

std::unique_ptr<CameraLibrary> make_synthetic_library(std::vector<SyntheticCameraSpec> cameras) {
  return std::make_unique<SyntheticLibrary>(std::move(cameras));
}

CapturedFrame synthetic_frame(const SyntheticCameraSpec& spec, std::uint64_t number) {
  SyntheticCameraSpec working = spec;
  // Without the injected failure capture() returns a frame, which the dereference at the end
  // relies on.
  working.fail_capture = false;
  SyntheticCamera camera(working);
  // Skips to the wanted frame of the loop: number 10 discards 10 % 8 = 2 captures and returns the
  // third frame.
  for (std::uint64_t i = 0; i < number % kMjpegFrames; ++i) (void)camera.capture();
  return std::move(*camera.capture());
}

}  // namespace tabulon::platform::camera
