// Feeds arbitrary bytes to what handles a camera's frames, which come from a USB device: the MJPEG
// segment walker, the conversion of every raw format to RGB and the encoder's guard on the size a
// frame claims. The first bytes choose the format and a small size; the rest is the frame. A kept
// MJPEG image must be a prefix of the frame from its start marker to an end marker; an encoded
// frame must be a JPEG image.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "camera/frame_conversion.h"
#include "camera/frame_jpeg.h"
#include "fuzz_failure.h"

using fuzz_support::broken;

using tabulon::platform::camera::CapturedFrame;
using tabulon::platform::camera::PixelFormat;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tabulon::camera;
  if (size < 3) return 0;
  const std::span<const std::uint8_t> frame_bytes(data + 3, size - 3);

  auto kept = sanitize_mjpeg_frame(frame_bytes);
  if (kept) {
    const std::vector<std::uint8_t>& jpeg = *kept;
    if (jpeg.size() < 4 || jpeg.size() > frame_bytes.size()) broken("a kept image of an impossible length");
    if (std::memcmp(jpeg.data(), frame_bytes.data(), jpeg.size()) != 0) broken("a kept image that is not the start");
    if (jpeg[0] != 0xFF || jpeg[1] != 0xD8 || jpeg[jpeg.size() - 2] != 0xFF || jpeg.back() != 0xD9) {
      broken("a kept image without its markers");
    }
  }

  CapturedFrame frame;
  frame.pixel_format = static_cast<PixelFormat>(data[0] % 7);
  frame.width = data[1];
  frame.height = data[2];
  frame.bytes.assign(frame_bytes.begin(), frame_bytes.end());
  std::vector<std::uint8_t> rgb;
  if (convert_to_rgb(frame, rgb) && frame.pixel_format == PixelFormat::Nv12 &&
      rgb.size() != std::size_t{frame.width} * frame.height * 3) {
    broken("an NV12 conversion of the wrong size");
  }
  static FrameEncoder encoder;  // one per capture thread in the program, kept from frame to frame
  if (auto jpeg = encoder.to_jpeg(frame)) {
    if (jpeg->size() < 4 || (*jpeg)[0] != 0xFF || (*jpeg)[1] != 0xD8) broken("an encoded frame that is no JPEG image");
  }
  return 0;
}
