/*
 * Finds V4L2 capture nodes, picks a format for one and streams frames from it through buffers
 * shared with the driver. open() lists the nodes afresh, collects what the chosen one offers, sets
 * format and rate, then hands the descriptor to a V4l2Camera and starts it. The order matters: the
 * format is fixed before buffers are requested, and buffers are queued before the stream starts.
 * Each capture() then takes one filled buffer, copies it out and gives it back to the driver.
 */
#include "platform/camera/v4l2_camera.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "base/unique_handles.h"
#include "platform/camera/format_choice.h"

namespace tabulon::platform::camera {
namespace {

constexpr unsigned kBufferCount = 4;
constexpr int kCaptureTimeoutMs = 2000;

std::string system_error(std::string_view what, int code) { return std::string(what) + ": " + std::strerror(code); }

// ioctl, repeated when a signal interrupts it.
int xioctl(int fd, unsigned long request, void* arg) {
  int r = 0;
  do {
    r = ::ioctl(fd, request, arg);
  } while (r == -1 && errno == EINTR);
  return r;
}

using Fd = base::UniqueFd<>;

struct Node {
  std::filesystem::path path;
  std::string name;
};

// With V4L2_CAP_DEVICE_CAPS set, `capabilities` covers the whole physical device and device_caps
// this node alone; reading the former would let a webcam's metadata node pass as a camera.
// Streaming is required because frames are taken through mapped buffers.
bool is_capture_node(const v4l2_capability& cap) {
  const std::uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? cap.device_caps : cap.capabilities;
  return (caps & V4L2_CAP_VIDEO_CAPTURE) != 0 && (caps & V4L2_CAP_STREAMING) != 0;
}

// Lists capture nodes by number, so video2 comes before video10, which a sort by name would
// reverse. A missing folder gives an empty list, as the iterator then starts at its end. A
// matching node that cannot be opened or queried fails the whole list.
base::Expected<std::vector<Node>, std::string> capture_nodes(const std::filesystem::path& folder) {
  std::vector<std::pair<int, std::filesystem::path>> numbered;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string file = entry.path().filename().string();
    // A bare "video" must go here: its empty digits would pass the all_of test below and make
    // std::stoi throw. The limit of six digits keeps std::stoi in range.
    if (!file.starts_with("video") || file.size() == 5) continue;
    const std::string digits = file.substr(5);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) || digits.size() > 6) {
      continue;
    }
    numbered.emplace_back(std::stoi(digits), entry.path());
  }
  std::sort(numbered.begin(), numbered.end());
  std::vector<Node> nodes;
  for (const auto& [number, path] : numbered) {
    Fd fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return base::unexpected(system_error("cannot open " + path.string(), errno));
    v4l2_capability cap{};
    if (xioctl(fd.get(), VIDIOC_QUERYCAP, &cap) < 0) {
      return base::unexpected(system_error("cannot read " + path.string(), errno));
    }
    if (!is_capture_node(cap)) continue;
    nodes.push_back({path, reinterpret_cast<const char*>(cap.card)});
  }
  return nodes;
}

double best_rate(int fd, std::uint32_t fourcc, std::uint32_t width, std::uint32_t height) {
  double best = 0;
  v4l2_frmivalenum ival{};
  ival.pixel_format = fourcc;
  ival.width = width;
  ival.height = height;
  for (ival.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &ival) == 0; ++ival.index) {
    // A stepwise or continuous range is described by a single entry, and its shortest interval is
    // the highest rate.
    const v4l2_fract f = ival.type == V4L2_FRMIVAL_TYPE_DISCRETE ? ival.discrete : ival.stepwise.min;
    if (f.numerator != 0) best = std::max(best, double(f.denominator) / f.numerator);
    if (ival.type != V4L2_FRMIVAL_TYPE_DISCRETE) break;
  }
  return best;
}

// Keeps the driver's own code beside the format, since pixel_format_of_fourcc() cannot be
// reversed: two codes map to Mjpeg.
struct Offered {
  CameraFormat format;
  std::uint32_t fourcc;
};

// Walks formats, then sizes, then rates; each enumeration ends when the driver refuses the next
// index. Formats the program does not know are listed too, as PixelFormat::Other.
std::vector<Offered> offered_formats(int fd) {
  std::vector<Offered> offered;
  v4l2_fmtdesc desc{};
  desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  for (desc.index = 0; xioctl(fd, VIDIOC_ENUM_FMT, &desc) == 0; ++desc.index) {
    const PixelFormat format = pixel_format_of_fourcc(desc.pixelformat);
    v4l2_frmsizeenum size{};
    size.pixel_format = desc.pixelformat;
    for (size.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
      std::uint32_t w = 0;
      std::uint32_t h = 0;
      if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        w = size.discrete.width;
        h = size.discrete.height;
      } else {
        // A range of sizes is represented by its largest one.
        w = size.stepwise.max_width;
        h = size.stepwise.max_height;
      }
      offered.push_back({{w, h, best_rate(fd, desc.pixelformat, w, h), format}, desc.pixelformat});
      if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) break;
    }
  }
  return offered;
}

// Owns the descriptor, the mapped buffers and the stream. start() must succeed before capture() is
// called.
class V4l2Camera : public OpenCamera {
 public:
  V4l2Camera(int fd, CameraFormat format) : fd_(fd), format_(format) {}
  V4l2Camera(const V4l2Camera&) = delete;
  V4l2Camera& operator=(const V4l2Camera&) = delete;
  ~V4l2Camera() override {
    // Also cleans up after a start() that failed halfway: streaming_ tells whether there is a
    // stream to stop, and buffers_ holds just what was mapped. The stream stops before the memory
    // goes, and fd_ closes after this body.
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (streaming_) xioctl(fd_.get(), VIDIOC_STREAMOFF, &type);
    for (const Mapped& m : buffers_) ::munmap(m.start, m.length);
  }

  base::Expected<void, std::string> start() {
    v4l2_requestbuffers req{};
    req.count = kBufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd_.get(), VIDIOC_REQBUFS, &req) < 0) return base::unexpected(system_error("cannot get buffers", errno));
    // The driver may grant another number of buffers than asked for and writes it back to
    // req.count.
    for (unsigned i = 0; i < req.count; ++i) {
      v4l2_buffer buf{};
      buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buf.memory = V4L2_MEMORY_MMAP;
      buf.index = i;
      if (xioctl(fd_.get(), VIDIOC_QUERYBUF, &buf) < 0) return base::unexpected(system_error("cannot query a buffer", errno));
      void* start = ::mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_.get(), buf.m.offset);
      if (start == MAP_FAILED) return base::unexpected(system_error("cannot map a buffer", errno));
      // Recorded before the buffer is queued, so the destructor unmaps it even if queueing fails.
      buffers_.push_back({start, buf.length});
      if (xioctl(fd_.get(), VIDIOC_QBUF, &buf) < 0) return base::unexpected(system_error("cannot queue a buffer", errno));
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd_.get(), VIDIOC_STREAMON, &type) < 0) return base::unexpected(system_error("cannot start the stream", errno));
    streaming_ = true;
    return {};
  }

  base::Expected<CapturedFrame, std::string> capture() override {
    // The descriptor is in blocking mode, so without this wait a camera that stops delivering
    // would hang the caller in VIDIOC_DQBUF.
    pollfd p{fd_.get(), POLLIN, 0};
    const int ready = ::poll(&p, 1, kCaptureTimeoutMs);
    if (ready < 0) return base::unexpected(system_error("waiting for a frame", errno));
    if (ready == 0) return base::unexpected(std::string("no frame from the camera within 2 s"));
    v4l2_buffer buf{};
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd_.get(), VIDIOC_DQBUF, &buf) < 0) return base::unexpected(system_error("cannot take a frame", errno));
    CapturedFrame frame{format_.pixel_format, format_.width, format_.height, {}};
    // Copies the bytes while the buffer is out of the driver's hands; once requeued it can be
    // overwritten. bytesused is capped at the mapped length so that the copy stays inside the
    // mapping.
    if (buf.index < buffers_.size()) {
      const auto* bytes = static_cast<const std::uint8_t*>(buffers_[buf.index].start);
      frame.bytes.assign(bytes, bytes + std::min<std::size_t>(buf.bytesused, buffers_[buf.index].length));
    }
    // Noted before the requeue, which passes `buf` to the driver again. A damaged frame's buffer
    // is given back too; otherwise each one would leave the driver with a buffer fewer.
    const bool damaged = (buf.flags & V4L2_BUF_FLAG_ERROR) != 0;
    if (xioctl(fd_.get(), VIDIOC_QBUF, &buf) < 0) return base::unexpected(system_error("cannot requeue a buffer", errno));
    if (damaged) return base::unexpected(std::string("the camera delivered a damaged frame"));
    return frame;
  }

  CameraFormat format() const override { return format_; }

 private:
  struct Mapped {
    void* start;
    std::size_t length;
  };
  Fd fd_;
  CameraFormat format_;
  std::vector<Mapped> buffers_;
  bool streaming_ = false;
};

// An index is a position among the capture nodes found at that moment, not a node number: with
// video0 and video2 capturing and video1 carrying metadata, index 1 is video2.
class V4l2Library : public CameraLibrary {
 public:
  explicit V4l2Library(std::filesystem::path folder) : folder_(std::move(folder)) {}

  base::Expected<std::vector<CameraDevice>, std::string> list_devices() override {
    auto nodes = capture_nodes(folder_);
    if (!nodes) return base::unexpected(std::move(nodes).error());
    std::vector<CameraDevice> devices;
    for (std::uint32_t i = 0; i < nodes->size(); ++i) devices.push_back({i, (*nodes)[i].name, (*nodes)[i].path.string()});
    return devices;
  }

  base::Expected<std::unique_ptr<OpenCamera>, std::string> open(std::uint32_t index) override {
    auto nodes = capture_nodes(folder_);
    if (!nodes) return base::unexpected(std::move(nodes).error());
    if (index >= nodes->size()) return base::unexpected(no_camera_text(index));
    const std::filesystem::path& path = (*nodes)[index].path;
    Fd owned(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (owned.get() < 0) return base::unexpected(system_error("cannot open " + path.string(), errno));
    const int fd = owned.get();

    const std::vector<Offered> offered = offered_formats(fd);
    std::vector<CameraFormat> formats;
    for (const Offered& o : offered) formats.push_back(o.format);
    const std::optional<CameraFormat> chosen = choose_format(formats);
    if (!chosen) return base::unexpected("cannot initialise camera " + path.string() + ": " + std::string(kNoFormatText));
    // The result is dereferenced unchecked, which relies on choose_format() returning one of the
    // offered entries unchanged.
    const auto fourcc = std::find_if(offered.begin(), offered.end(), [&](const Offered& o) { return o.format == *chosen; })->fourcc;

    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = chosen->width;
    fmt.fmt.pix.height = chosen->height;
    fmt.fmt.pix.pixelformat = fourcc;
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    if (xioctl(fd, VIDIOC_S_FMT, &fmt) < 0) return base::unexpected(system_error("cannot set the format", errno));
    // VIDIOC_S_FMT may adjust the request and writes back what it set, so size and pixel format
    // are read from `fmt`. The rate stays the one chosen.
    CameraFormat actual{fmt.fmt.pix.width, fmt.fmt.pix.height, chosen->frame_rate,
                        pixel_format_of_fourcc(fmt.fmt.pix.pixelformat)};
    if (chosen->frame_rate > 0) {
      v4l2_streamparm parm{};
      parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      // The time per frame in thousandths keeps fractional rates: 7.5 becomes 1000/7500 s, and
      // 29.97 becomes 1000/29970 s.
      parm.parm.capture.timeperframe = {1000, static_cast<std::uint32_t>(chosen->frame_rate * 1000)};
      xioctl(fd, VIDIOC_S_PARM, &parm);  // a camera that keeps its own rate still streams
    }
    // From here the camera closes the descriptor, also when start() fails and `camera` is
    // destroyed on return.
    auto camera = std::make_unique<V4l2Camera>(owned.release(), actual);
    auto started = camera->start();
    if (!started) return base::unexpected(std::move(started).error());
    return std::unique_ptr<OpenCamera>(std::move(camera));
  }

 private:
  std::filesystem::path folder_;
};

}  // namespace

PixelFormat pixel_format_of_fourcc(std::uint32_t fourcc) {
  switch (fourcc) {
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG: return PixelFormat::Mjpeg;
    case V4L2_PIX_FMT_YUYV: return PixelFormat::Yuyv;
    case V4L2_PIX_FMT_NV12: return PixelFormat::Nv12;
    case V4L2_PIX_FMT_GREY: return PixelFormat::Grey;
    case V4L2_PIX_FMT_RGB24: return PixelFormat::Rgb24;
    case V4L2_PIX_FMT_BGR24: return PixelFormat::Bgr24;
    default: return PixelFormat::Other;
  }
}

// The folder is just stored here; it is read on each listing or opening.
std::unique_ptr<CameraLibrary> make_v4l2_library(std::filesystem::path device_folder) {
  return std::make_unique<V4l2Library>(std::move(device_folder));
}

}  // namespace tabulon::platform::camera
