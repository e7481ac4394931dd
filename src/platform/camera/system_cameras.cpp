/*
 * Puts two camera libraries behind one numbering and builds the program's own pair from the
 * environment. The second library's cameras follow the first's, so an index is translated by
 * subtracting the first library's current device count. Nothing is cached: the libraries are
 * listed again on each call.
 */
#include "platform/camera/system_cameras.h"

#include "platform/camera/synthetic_camera.h"
#include "platform/camera/v4l2_camera.h"

namespace tabulon::platform::camera {
namespace {

class JoinedLibrary : public CameraLibrary {
 public:
  JoinedLibrary(std::unique_ptr<CameraLibrary> first, std::unique_ptr<CameraLibrary> second)
      : first_(std::move(first)), second_(std::move(second)) {}

  base::Expected<std::vector<CameraDevice>, std::string> list_devices() override {
    auto devices = first_->list_devices();
    // Either library's error fails the whole list.
    if (!devices) return devices;
    auto more = second_->list_devices();
    if (!more) return more;
    for (CameraDevice& d : *more) {
      d.index = static_cast<std::uint32_t>(devices->size());
      devices->push_back(std::move(d));
    }
    return devices;
  }

  base::Expected<std::unique_ptr<OpenCamera>, std::string> open(std::uint32_t index) override {
    auto devices = first_->list_devices();
    if (!devices) return base::unexpected(std::move(devices).error());
    // The second library is not consulted for these, so a failure to list it does not stop a
    // camera of the first from opening.
    if (index < devices->size()) return first_->open(index);
    // With two cameras in the first library, index 3 becomes the second library's 1.
    const auto later = index - static_cast<std::uint32_t>(devices->size());
    // The second library numbers its own cameras from 0: a refusal of its own would name the wrong one.
    auto more = second_->list_devices();
    if (!more) return base::unexpected(std::move(more).error());
    if (later >= more->size()) return base::unexpected(no_camera_text(index));
    return second_->open(later);
  }

 private:
  std::unique_ptr<CameraLibrary> first_;
  std::unique_ptr<CameraLibrary> second_;
};

}  // namespace

std::unique_ptr<CameraLibrary> join_libraries(std::unique_ptr<CameraLibrary> first,
                                              std::unique_ptr<CameraLibrary> second) {
  return std::make_unique<JoinedLibrary>(std::move(first), std::move(second));
}

base::Expected<std::shared_ptr<CameraLibrary>, std::string> system_cameras(const Environment& env) {
  // An unset variable reads as empty text, which gives no synthetic cameras.
  auto specs = parse_synthetic_cameras(env(kSyntheticCamerasVariable).value_or(""));
  if (!specs) return base::unexpected(std::move(specs).error());
  return std::shared_ptr<CameraLibrary>(join_libraries(make_synthetic_library(std::move(*specs)), make_v4l2_library()));
}

}  // namespace tabulon::platform::camera
