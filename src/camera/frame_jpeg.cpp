#include "camera/frame_jpeg.h"

#include <optional>

#include "camera/frame_conversion.h"

namespace tabulon::camera {
namespace {

using platform::camera::CapturedFrame;
using platform::camera::PixelFormat;

// Markers that stand alone, without a length: TEM and the restart markers.
bool is_standalone(std::uint8_t marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7); }

// The offset of the FF byte of the end-of-image marker, walking from just after the start marker.
std::optional<std::size_t> find_end_of_image(std::span<const std::uint8_t> raw) {
  std::size_t pos = 2;
  while (pos + 1 < raw.size()) {
    if (raw[pos] != 0xFF) {  // stray bytes between segments: skip to the next marker, as decoders do
      ++pos;
      continue;
    }
    std::size_t m = pos + 1;
    while (m < raw.size() && raw[m] == 0xFF) ++m;  // fill bytes
    if (m >= raw.size()) return std::nullopt;
    const std::uint8_t marker = raw[m];
    const std::size_t ff = m - 1;
    if (marker == 0xD9) return ff;
    if (marker == 0x00 || is_standalone(marker)) {
      pos = m + 1;
      continue;
    }
    if (m + 2 >= raw.size()) return std::nullopt;
    const std::size_t length = (std::size_t{raw[m + 1]} << 8) | raw[m + 2];
    if (length < 2) return std::nullopt;
    pos = m + 1 + length;
    if (marker != 0xDA) continue;
    // Entropy-coded data follows the scan header up to the next marker that is neither a stuffed
    // zero nor a restart marker.
    while (pos + 1 < raw.size()) {
      if (raw[pos] == 0xFF) {
        const std::uint8_t next = raw[pos + 1];
        if (next != 0x00 && !is_standalone(next) && next != 0xFF) break;
        if (next == 0xFF) {
          ++pos;
          continue;
        }
        pos += 2;
        continue;
      }
      ++pos;
    }
  }
  return std::nullopt;
}

}  // namespace

base::Expected<std::vector<std::uint8_t>, std::string> sanitize_mjpeg_frame(std::span<const std::uint8_t> raw) {
  const std::string raw_len = std::to_string(raw.size());
  if (raw.size() < 2 || raw[0] != 0xFF || raw[1] != 0xD8) {
    return base::unexpected("MJPEG frame missing SOI (FFD8), raw_len=" + raw_len);
  }
  const std::optional<std::size_t> eoi = raw.size() < 4 ? std::nullopt : find_end_of_image(raw);
  if (!eoi) return base::unexpected("MJPEG frame missing EOI (FFD9) after SOI, raw_len=" + raw_len + ", soi=0");
  return std::vector<std::uint8_t>(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(*eoi + 2));
}

base::Expected<std::vector<std::uint8_t>, std::string> FrameEncoder::encode_frame_jpeg(const CapturedFrame& frame) {
  // YUYV, the most common camera format, takes the fast path: four bytes a pixel, which the
  // conversion and the encoder both handle many pixels at a time; the file is the one RGB gives.
  const bool four_bytes = frame.pixel_format == PixelFormat::Yuyv;
  std::span<const std::uint8_t> pixels;
  if (frame.pixel_format == PixelFormat::Rgb24) {
    pixels = frame.bytes;  // already in the encoder's layout
  } else {
    auto converted = four_bytes ? convert_yuyv_to_rgbx(frame.bytes, rgb_) : convert_to_rgb(frame, rgb_);
    if (!converted) return base::unexpected("jpeg encode error: " + converted.error());
    pixels = rgb_;
  }
  const std::size_t rgb_bytes = pixels.size() / (four_bytes ? 4 : 3) * 3;  // as RGB would hold them
  if (rgb_bytes < std::size_t{frame.width} * frame.height * 3) {
    return base::unexpected("jpeg encode error: frame processing failed: " + std::to_string(rgb_bytes) +
                            " RGB bytes are too few for " + std::to_string(frame.width) + "x" +
                            std::to_string(frame.height) + " pixels");
  }
  auto jpeg = four_bytes ? encoder_.encode_rgbx(pixels, frame.width, frame.height, kJpegQuality)
                         : encoder_.encode_rgb(pixels, frame.width, frame.height, kJpegQuality);
  if (!jpeg) return base::unexpected("jpeg encode error: " + jpeg.error());
  return std::move(*jpeg);
}

base::Expected<std::vector<std::uint8_t>, std::string> FrameEncoder::to_jpeg(const CapturedFrame& frame) {
  if (frame.pixel_format == PixelFormat::Mjpeg) return sanitize_mjpeg_frame(frame.bytes);
  return encode_frame_jpeg(frame);
}

}  // namespace tabulon::camera
