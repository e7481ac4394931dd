#include "camera/frame_conversion.h"

#include <algorithm>
#include <array>

namespace tabulon::camera {
namespace {

using platform::camera::CapturedFrame;
using platform::camera::PixelFormat;

std::string processing_error(std::string what) { return "frame processing failed: " + std::move(what); }

std::uint8_t clamp_byte(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

// The terms of the conversion that depend on one input byte, computed once.
struct Tables {
  std::array<int, 256> y{}, u_blue{}, u_green{}, v_red{}, v_green{};
  Tables() {
    for (int i = 0; i < 256; ++i) {
      y[i] = 298 * (i - 16) + 128;
      u_blue[i] = 516 * (i - 128);
      u_green[i] = -100 * (i - 128);
      v_red[i] = 409 * (i - 128);
      v_green[i] = -208 * (i - 128);
    }
  }
};
const Tables& tables() {
  static const Tables t;
  return t;
}

// Writes the pixel (y, u, v) at `out`; the shifts are arithmetic, as the integer formula requires.
inline void put_pixel(std::uint8_t* out, const Tables& t, int y, int u, int v) {
  const int c = t.y[y];
  out[0] = clamp_byte((c + t.v_red[v]) >> 8);
  out[1] = clamp_byte((c + t.u_green[u] + t.v_green[v]) >> 8);
  out[2] = clamp_byte((c + t.u_blue[u]) >> 8);
}

wire::Expected<void, std::string> yuyv_to_rgb(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& rgb) {
  if (in.size() % 4 != 0) {
    return wire::unexpected(processing_error("YUYV frame of " + std::to_string(in.size()) +
                                             " bytes is not made of whole 4-byte groups"));
  }
  rgb.resize(in.size() / 4 * 6);
  const Tables& t = tables();
  std::uint8_t* out = rgb.data();
  for (std::size_t i = 0; i < in.size(); i += 4, out += 6) {
    put_pixel(out, t, in[i], in[i + 1], in[i + 3]);
    put_pixel(out + 3, t, in[i + 2], in[i + 1], in[i + 3]);
  }
  return {};
}

wire::Expected<void, std::string> nv12_to_rgb(std::span<const std::uint8_t> in, std::uint32_t width,
                                              std::uint32_t height, std::vector<std::uint8_t>& rgb) {
  if (width % 2 != 0 || height % 2 != 0) {
    return wire::unexpected(processing_error("NV12 frame of " + std::to_string(width) + "x" +
                                             std::to_string(height) + " pixels: both sides must be even"));
  }
  const std::size_t pixels = std::size_t{width} * height;
  if (in.size() != pixels * 3 / 2) {
    return wire::unexpected(processing_error("NV12 frame of " + std::to_string(in.size()) + " bytes, expected " +
                                             std::to_string(pixels * 3 / 2)));
  }
  rgb.resize(pixels * 3);
  const Tables& t = tables();
  const std::uint8_t* chroma = in.data() + pixels;
  std::uint8_t* out = rgb.data();
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* luma_row = in.data() + y * width;
    const std::uint8_t* chroma_row = chroma + (y / 2) * width;
    for (std::size_t x = 0; x < width; ++x, out += 3) {
      const std::size_t pair = 2 * (x / 2);
      put_pixel(out, t, luma_row[x], chroma_row[pair], chroma_row[pair + 1]);
    }
  }
  return {};
}

void grey_to_rgb(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& rgb) {
  rgb.resize(in.size() * 3);
  std::uint8_t* out = rgb.data();
  for (std::uint8_t v : in) {
    out[0] = out[1] = out[2] = v;
    out += 3;
  }
}

void bgr_to_rgb(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& rgb) {
  rgb.assign(in.size(), 0);  // bytes after the last whole pixel stay 0
  const std::size_t whole = in.size() / 3 * 3;
  for (std::size_t i = 0; i < whole; i += 3) {
    rgb[i] = in[i + 2];
    rgb[i + 1] = in[i + 1];
    rgb[i + 2] = in[i];
  }
}

}  // namespace

Rgb ycbcr_to_rgb(std::uint8_t y, std::uint8_t u, std::uint8_t v) {
  std::uint8_t out[3];
  put_pixel(out, tables(), y, u, v);
  return {out[0], out[1], out[2]};
}

wire::Expected<void, std::string> convert_to_rgb(const CapturedFrame& frame, std::vector<std::uint8_t>& rgb) {
  const std::span<const std::uint8_t> in(frame.bytes);
  switch (frame.pixel_format) {
    case PixelFormat::Yuyv: return yuyv_to_rgb(in, rgb);
    case PixelFormat::Nv12: return nv12_to_rgb(in, frame.width, frame.height, rgb);
    case PixelFormat::Grey: grey_to_rgb(in, rgb); return {};
    case PixelFormat::Rgb24: rgb.assign(in.begin(), in.end()); return {};
    case PixelFormat::Bgr24: bgr_to_rgb(in, rgb); return {};
    case PixelFormat::Mjpeg:
    case PixelFormat::Other:
      break;
  }
  return wire::unexpected(processing_error("no conversion to RGB for this pixel format"));
}

}  // namespace tabulon::camera
