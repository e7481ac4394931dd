// The overlay's settings: the reticle geometry, the colour and opacity, and the two source
// switches. Each writes only its own columns of the overlay rows, changes the model only after the
// write succeeded, then announces the whole overlay state. The dispatcher holds the model lock
// across all of it.
#pragma once

#include <string>

#include "commands/command_context.h"
#include "commands/command_entry.h"
#include "messages/camera_records.h"

namespace tabulon::commands {

// Announces the model's whole overlay state.
BodyResult<Unit, CommandError> announce_overlay_state(CommandContext& context);

// A radius, dash length or gap of 0 becomes 1; everything else is kept as sent.
messages::CameraOverlayGeneratedSettings normalized(messages::CameraOverlayGeneratedSettings settings);

BodyResult<Unit, CommandError> set_generated_overlay_settings(CommandContext& context,
                                                              messages::CameraOverlayGeneratedSettings settings);
// The opacity is clamped to [0, 1]; a colour that is not "#" and 3, 4, 6 or 8 hex digits is
// refused with InvalidArgument (model/camera_overlay/overlay_color.h), any other is kept as sent.
BodyResult<Unit, CommandError> set_overlay_color(CommandContext& context, std::string color_hex, float opacity);
BodyResult<Unit, CommandError> set_overlay_sources_enabled(CommandContext& context, bool generated_enabled,
                                                           bool vector_enabled);

}  // namespace tabulon::commands
