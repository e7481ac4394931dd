/*
 * Serves the camera list and the camera choice. Listing asks the library in the managed state and
 * leaves the model alone; choosing goes through the database, the model and an event, in that
 * order.
 */
#include "commands/camera_commands.h"

#include "application_db/settings_store.h"
#include "platform/camera/camera_library.h"

namespace tabulon::commands {

BodyResult<std::vector<messages::CameraDescriptor>, ErrorText> list_cameras(CommandContext& context) {
  const auto library = context.app.state->try_get<platform::camera::CameraLibrary>();
  if (!library) return base::unexpected(ErrorText("no camera library is available"));
  auto devices = library->list_devices();
  if (!devices) return base::unexpected(std::move(devices).error());
  std::vector<messages::CameraDescriptor> cameras;
  cameras.reserve(devices->size());
  // Passes on the library's own index, not the position in this vector.
  for (const auto& device : *devices) cameras.push_back({device.index, device.name});
  return cameras;
}

BodyResult<Unit, CommandError> set_camera_index(CommandContext& context, std::optional<std::uint32_t> camera_index) {
  // The dispatcher has already locked the model for the whole body.
  model::Model& model = *context.model;
  // Saved first, so a database error leaves the model's index unchanged.
  auto saved = application_db::save_camera_index(model.db_pool, camera_index);
  if (!saved) return base::unexpected(CommandError::database(std::move(saved).error()));
  model.camera_index = camera_index;
  auto emitted = messages::emit_camera_index_updated(context.app, model.camera_index);
  if (!emitted) return base::unexpected(CommandError::framework(emitted.error()));
  return {};
}

}  // namespace tabulon::commands
