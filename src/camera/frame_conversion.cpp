/*
 * Turns camera pixel layouts into RGB or RGBX bytes with fixed-point arithmetic scaled by 256. The
 * YCbCr paths share one formula: the scalar ones go through put_pixel and its lookup tables, while
 * the AVX2 one rearranges the same formula for 16-bit lanes and must give identical bytes. The
 * RGBX conversion lets AVX2 do the full blocks and hands the remainder to the scalar loop. Length
 * checks come before the output is resized, so a refused frame leaves the caller's buffer as it
 * was.
 */
#include "camera/frame_conversion.h"

#include <algorithm>
#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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
      // The 128 is half of 256 and rounds the later shift to nearest. It sits only in the luma
      // term, which each channel adds exactly once.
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
  // With u and v at 128 the chroma terms vanish: y 16 gives 128 >> 8 = 0, and y 235 gives 65390 >>
  // 8 = 255. y 255 gives 278, which is why the result needs clamping.
  const int c = t.y[y];
  out[0] = clamp_byte((c + t.v_red[v]) >> 8);
  out[1] = clamp_byte((c + t.u_green[u] + t.v_green[v]) >> 8);
  out[2] = clamp_byte((c + t.u_blue[u]) >> 8);
}

// An empty frame passes and converts to an empty output.
base::Expected<void, std::string> check_yuyv_length(std::span<const std::uint8_t> in) {
  if (in.size() % 4 != 0) {
    return base::unexpected(processing_error("YUYV frame of " + std::to_string(in.size()) +
                                             " bytes is not made of whole 4-byte groups"));
  }
  return {};
}

// Groups of four YUYV bytes, two RGBX pixels each, one group at a time.
void yuyv_to_rgbx_groups(const std::uint8_t* in, std::size_t groups, std::uint8_t* out) {
  const Tables& t = tables();
  for (std::size_t i = 0; i < groups; ++i, in += 4, out += 8) {
    // The bytes are Y0 U Y1 V: each pixel has its own luma, and both share the U and V of the
    // group.
    put_pixel(out, t, in[0], in[1], in[3]);
    put_pixel(out + 4, t, in[2], in[1], in[3]);
    out[3] = out[7] = 255;
  }
}

#if defined(__x86_64__)
// Sixteen pixels (32 YUYV bytes) at a time in 16-bit lanes. The formula's products do not fit 16
// bits, so each is split into a multiple of 256, which passes the shift whole, and a remainder that
// fits: with x = Y − 16, d = U − 128, e = V − 128,
//   R = (298x + 409e + 128) >> 8         = x + e  + ((42x + 153e + 128) >> 8)
//   G = (298x − 100d − 208e + 128) >> 8  = x − e  + ((42x − 100d + 48e + 128) >> 8)
//   B = (298x + 516d + 128) >> 8         = x + 2d + ((42x + 4d + 128) >> 8)
// (the remainders stay within ±30 000), and packing to bytes with saturation clamps to 0..255.
__attribute__((target("avx2"))) std::size_t yuyv_to_rgbx_avx2(const std::uint8_t* in, std::size_t groups,
                                                              std::uint8_t* out) {
  // An index of -1 writes a zero byte, so each picked byte becomes a 16-bit value. The shuffle
  // works within each 128-bit half, hence the same 16 indices twice.
  const __m256i pick_y = _mm256_setr_epi8(0, -1, 2, -1, 4, -1, 6, -1, 8, -1, 10, -1, 12, -1, 14, -1,  //
                                          0, -1, 2, -1, 4, -1, 6, -1, 8, -1, 10, -1, 12, -1, 14, -1);
  // Each U, like each V below, is picked twice, once for each pixel of its group.
  const __m256i pick_u = _mm256_setr_epi8(1, -1, 1, -1, 5, -1, 5, -1, 9, -1, 9, -1, 13, -1, 13, -1,  //
                                          1, -1, 1, -1, 5, -1, 5, -1, 9, -1, 9, -1, 13, -1, 13, -1);
  const __m256i pick_v = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1,  //
                                          3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
  const __m256i k16 = _mm256_set1_epi16(16);
  const __m256i k128 = _mm256_set1_epi16(128);
  const __m256i k42 = _mm256_set1_epi16(42);
  const __m256i k153 = _mm256_set1_epi16(153);
  const __m256i k100 = _mm256_set1_epi16(100);
  const __m256i k48 = _mm256_set1_epi16(48);
  const __m256i opaque = _mm256_set1_epi16(255);
  std::size_t done = 0;
  // Runs only while 8 whole groups remain, so no load or store passes the buffers; the 0 to 7
  // groups left over are the caller's to convert. Unaligned loads and stores are used because the
  // pointers carry no alignment guarantee.
  for (; done + 8 <= groups; done += 8, in += 32, out += 64) {
    const __m256i yuyv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256i x = _mm256_sub_epi16(_mm256_shuffle_epi8(yuyv, pick_y), k16);
    const __m256i d = _mm256_sub_epi16(_mm256_shuffle_epi8(yuyv, pick_u), k128);
    const __m256i e = _mm256_sub_epi16(_mm256_shuffle_epi8(yuyv, pick_v), k128);
    const __m256i base = _mm256_add_epi16(_mm256_mullo_epi16(x, k42), k128);
    // For Y 235 and V 240, x is 219 and e is 112: 331 + (26462 >> 8) = 331 + 103 = 434, the same
    // as 111198 >> 8 in the full formula. Packing then saturates it to 255.
    const __m256i r = _mm256_add_epi16(
        _mm256_add_epi16(x, e), _mm256_srai_epi16(_mm256_add_epi16(base, _mm256_mullo_epi16(e, k153)), 8));
    const __m256i g = _mm256_add_epi16(
        _mm256_sub_epi16(x, e),
        _mm256_srai_epi16(_mm256_add_epi16(_mm256_sub_epi16(base, _mm256_mullo_epi16(d, k100)), _mm256_mullo_epi16(e, k48)),
                          8));
    const __m256i b = _mm256_add_epi16(_mm256_add_epi16(x, _mm256_add_epi16(d, d)),
                                       _mm256_srai_epi16(_mm256_add_epi16(base, _mm256_slli_epi16(d, 2)), 8));
    // Per 128-bit half: rb = r0..r7 b0..b7, gx = g0..g7 and 255s; then pixels 0-3 and 4-7 as RGBX.
    const __m256i rb = _mm256_packus_epi16(r, b);
    const __m256i gx = _mm256_packus_epi16(g, opaque);
    const __m256i rg = _mm256_unpacklo_epi8(rb, gx);
    const __m256i bx = _mm256_unpackhi_epi8(rb, gx);
    const __m256i low = _mm256_unpacklo_epi16(rg, bx);
    const __m256i high = _mm256_unpackhi_epi16(rg, bx);
    // The unpacking left pixels 0-3 and 8-11 in low, 4-7 and 12-15 in high. Selector 0x20 joins
    // the lower halves into pixels 0-7, and 0x31 the upper halves into 8-15, restoring the input
    // order.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(low, high, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(low, high, 0x31));
  }
  return done;
}

// Must be asked before calling yuyv_to_rgbx_avx2, whose instructions would fault on a processor
// without AVX2. The answer is kept after the first call.
bool has_avx2() {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported;
}
#endif

base::Expected<void, std::string> yuyv_to_rgb(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& rgb) {
  if (auto checked = check_yuyv_length(in); !checked) return checked;
  // Four input bytes hold two pixels, which take six bytes: 614400 bytes of YUYV become 921600 of
  // RGB.
  rgb.resize(in.size() / 4 * 6);
  const Tables& t = tables();
  std::uint8_t* out = rgb.data();
  for (std::size_t i = 0; i < in.size(); i += 4, out += 6) {
    put_pixel(out, t, in[i], in[i + 1], in[i + 3]);
    put_pixel(out + 3, t, in[i + 2], in[i + 1], in[i + 3]);
  }
  return {};
}

base::Expected<void, std::string> nv12_to_rgb(std::span<const std::uint8_t> in, std::uint32_t width,
                                              std::uint32_t height, std::vector<std::uint8_t>& rgb) {
  // Even sides make every 2x2 block of pixels complete and the size pixels * 3 / 2 exact.
  if (width % 2 != 0 || height % 2 != 0) {
    return base::unexpected(processing_error("NV12 frame of " + std::to_string(width) + "x" +
                                             std::to_string(height) + " pixels: both sides must be even"));
  }
  // Widened before multiplying, so the product is not computed in 32 bits.
  const std::size_t pixels = std::size_t{width} * height;
  if (in.size() != pixels * 3 / 2) {
    return base::unexpected(processing_error("NV12 frame of " + std::to_string(in.size()) + " bytes, expected " +
                                             std::to_string(pixels * 3 / 2)));
  }
  rgb.resize(pixels * 3);
  const Tables& t = tables();
  // The chroma plane follows the luma plane directly and has half as many rows, each width bytes
  // of interleaved U and V.
  const std::uint8_t* chroma = in.data() + pixels;
  std::uint8_t* out = rgb.data();
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* luma_row = in.data() + y * width;
    const std::uint8_t* chroma_row = chroma + (y / 2) * width;
    for (std::size_t x = 0; x < width; ++x, out += 3) {
      // Rounds down to the U byte of the block. For x 3, y 1 the pair starts at byte 2 of chroma
      // row 0, the same as for x 2, y 0.
      const std::size_t pair = 2 * (x / 2);
      put_pixel(out, t, luma_row[x], chroma_row[pair], chroma_row[pair + 1]);
    }
  }
  return {};
}

// Grey values are copied unscaled: 16 stays 16, unlike luma in the YCbCr formats.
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
  // For 8 input bytes this is 6, so the loop never reads past the end for a partial pixel.
  const std::size_t whole = in.size() / 3 * 3;
  for (std::size_t i = 0; i < whole; i += 3) {
    rgb[i] = in[i + 2];
    rgb[i + 1] = in[i + 1];
    rgb[i + 2] = in[i];
  }
}

}  // namespace

base::Expected<void, std::string> convert_yuyv_to_rgbx(std::span<const std::uint8_t> yuyv,
                                                       std::vector<std::uint8_t>& rgbx) {
  if (auto checked = check_yuyv_length(yuyv); !checked) return checked;
  const std::size_t groups = yuyv.size() / 4;
  rgbx.resize(groups * 8);
  std::size_t done = 0;
#if defined(__x86_64__)
  // Where this does not run, done stays 0 and the scalar loop converts everything. With 11 groups,
  // AVX2 converts 8 and the scalar loop takes 3, from input byte 32 and output byte 64.
  if (has_avx2()) done = yuyv_to_rgbx_avx2(yuyv.data(), groups, rgbx.data());
#endif
  yuyv_to_rgbx_groups(yuyv.data() + done * 4, groups - done, rgbx.data() + done * 8);
  return {};
}

Rgb ycbcr_to_rgb(std::uint8_t y, std::uint8_t u, std::uint8_t v) {
  std::uint8_t out[3];
  put_pixel(out, tables(), y, u, v);
  return {out[0], out[1], out[2]};
}

base::Expected<void, std::string> convert_to_rgb(const CapturedFrame& frame, std::vector<std::uint8_t>& rgb) {
  const std::span<const std::uint8_t> in(frame.bytes);
  // Only NV12 needs the frame's width and height; for the other convertible formats the output
  // length follows from the input length alone, so a caller must compare it with the dimensions
  // itself.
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
  return base::unexpected(processing_error("no conversion to RGB for this pixel format"));
}

}  // namespace tabulon::camera
