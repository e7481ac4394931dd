// The cameras the program offers: the synthetic cameras of TABULON_SYNTHETIC_CAMERAS first (so
// their indexes do not depend on the machine), then the V4L2 capture devices.
#pragma once

#include <memory>

#include "platform/camera/camera_library.h"
#include "platform/folders.h"

namespace tabulon::platform::camera {

// Cameras of `first`, then of `second`, in one numbering.
std::unique_ptr<CameraLibrary> join_libraries(std::unique_ptr<CameraLibrary> first,
                                              std::unique_ptr<CameraLibrary> second);

// Fails with the setting's error when TABULON_SYNTHETIC_CAMERAS cannot be read.
base::Expected<std::shared_ptr<CameraLibrary>, std::string> system_cameras(const Environment& env);

}  // namespace tabulon::platform::camera
