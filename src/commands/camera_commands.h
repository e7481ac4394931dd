// list_cameras lists the cameras attached now (and the synthetic ones), in their one numbering;
// set_camera_index stores the camera the main page shows and announces it. Selecting a camera
// starts or stops no capture: the page's stream request does that.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "commands/command_context.h"
#include "commands/command_entry.h"
#include "messages/camera_records.h"

namespace tabulon::commands {

// The camera library comes from the managed state; its own error text is the rejection.
BodyResult<std::vector<messages::CameraDescriptor>, ErrorText> list_cameras(CommandContext& context);

BodyResult<Unit, CommandError> set_camera_index(CommandContext& context, std::optional<std::uint32_t> camera_index);

}  // namespace tabulon::commands
