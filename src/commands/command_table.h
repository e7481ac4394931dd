// The 46 commands the pages can invoke, in table order (the order of the pages' bindings): for each
// its name, the managed objects the dispatcher supplies, the page-sent arguments with their types,
// the result and error kinds, and its body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "commands/calibration_file_commands.h"
#include "commands/camera_commands.h"
#include "commands/channel.h"
#include "commands/command_arguments.h"
#include "commands/command_error.h"
#include "commands/correction_commands.h"
#include "commands/command_entry.h"
#include "commands/hardware_commands.h"
#include "commands/measurement_commands.h"
#include "commands/nonlinear_commands.h"
#include "commands/overlay_commands.h"
#include "commands/record_commands.h"
#include "commands/skew_commands.h"
#include "commands/startup_commands.h"
#include "commands/state_commands.h"
#include "commands/task_commands.h"
#include "commands/user_commands.h"
#include "commands/vector_overlay_commands.h"
#include "messages/camera_records.h"
#include "messages/startup_messages.h"
#include "messages/user_records.h"
#include "orvek/corrections/linear.h"
#include "orvek/messages/device_port.h"

namespace tabulon::commands {

namespace table {

using messages::ApplicationInitError;
using orvek::corrections::linear::LinearAxisConfiguration;
using Ports = std::vector<orvek::messages::DevicePort>;
using S = Supplied;

template <class Entry>
constexpr Entry in_place(Entry entry) {
  entry.execution = Execution::InPlace;
  return entry;
}

// Shows a file dialog and waits for the operator.
template <class Entry>
constexpr Entry waiting(Entry entry) {
  entry.execution = Execution::Waiting;
  return entry;
}

}  // namespace table

inline constexpr auto kCommandTable = [] {
  using namespace table;
  using std::int64_t;
  using std::optional;
  using std::string;
  using std::uint32_t;
  return std::make_tuple(
      command<Unit, ApplicationInitError>("splashscreen_ready", {}, {}, &splashscreen_ready),
      command<Unit, ErrorText>("request_all_state", {S::Model}, {}, &request_all_state),
      command<NoResult, NeverFails>("quit", {}, {}, &quit),
      command<Unit, ErrorText, Channel<Ports>, Channel<string>>("poll_available_ports",
                                                                {S::Tasks, S::HardwareService},
                                                                {"on_refresh", "on_error"}, &poll_available_ports),
      command<Unit, NeverFails, uint32_t>("stop_task", {S::Tasks}, {"id"}, &stop_task),
      command<Unit, NeverFails, bool>("set_enable_user_management", {S::Model}, {"enabled"},
                                      &set_enable_user_management),
      command<Unit, CommandError, bool>("set_enable_x_only_operation", {S::Model}, {"enabled"},
                                        &set_enable_x_only_operation),
      command<Unit, CommandError, bool>("set_enable_nonlinear_correction", {S::Model}, {"enabled"},
                                        &set_enable_nonlinear_correction),
      command<Unit, CommandError, bool>("set_enable_skew_correction", {S::Model}, {"enabled"},
                                        &set_enable_skew_correction),
      command<Unit, ErrorText>("disconnect", {S::HardwareService}, {}, &disconnect),
      command<Unit, ErrorText, string>("connect", {S::HardwareService}, {"com_port"}, &connect),
      command<Unit, CommandError, LinearAxisConfiguration>("set_x_linear_axis_correction", {S::Model},
                                                           {"config"}, &set_x_linear_axis_correction),
      command<Unit, CommandError, LinearAxisConfiguration>("set_y_linear_axis_correction", {S::Model},
                                                           {"config"}, &set_y_linear_axis_correction),
      command<Unit, CommandError, LengthArgument, LengthArgument, LengthArgument>(
          "init_nonlinear_configuration", {S::Model}, {"reference_distance", "x_range", "y_range"},
          &init_nonlinear_configuration),
      command<Unit, CommandError, GridIndex, GridIndex>("set_nonlinear_planar_reference_pos", {S::Model},
                                                        {"x", "y"}, &set_nonlinear_planar_reference_pos),
      command<Unit, CommandError, GridIndex, GridIndex>("unset_nonlinear_planar_reference_pos",
                                                        {S::Model}, {"x", "y"},
                                                        &unset_nonlinear_planar_reference_pos),
      command<Unit, CommandError>("datum_x", {S::Model}, {}, &datum_x),
      command<Unit, CommandError>("datum_y", {S::Model}, {}, &datum_y),
      command<Unit, ErrorText>("autoconfigure_hardware", {S::HardwareService}, {}, &autoconfigure_hardware),
      command<Unit, CommandError, messages::Units>("set_units", {S::Model}, {"units"}, &set_units),
      waiting(command<Unit, CommandError>("export_gage_calibration", {}, {},
                                          &export_gage_calibration)),
      waiting(command<Unit, CommandError>("import_gage_calibration", {}, {},
                                          &import_gage_calibration)),
      command<Unit, CommandError, string, string, messages::UserRole>("add_user", {},
                                                                      {"username", "password", "role"}, &add_user),
      command<Unit, CommandError, string>("remove_user", {S::Model}, {"username"}, &remove_user),
      command<messages::UserLoginResult, CommandError, string, string>("user_authenticate", {},
                                                                       {"username", "password"}, &user_authenticate),
      command<Unit, CommandError>("user_logout", {S::Model}, {}, &user_logout),
      command<Unit, CommandError, bool>("add_point", {S::Model}, {"finish_compound_measure"}, &add_point),
      command<Unit, CommandError, string, string>("rename_measurement", {S::Model}, {"uuid", "name"},
                                                  &rename_measurement),
      waiting(command<optional<string>, CommandError>("record_measurements_to_csv", {}, {},
                                                      &record_measurements_to_csv)),
      command<Unit, CommandError>("reset_free_roam", {S::Model}, {}, &reset_free_roam),
      command<uint32_t, CommandError>("unsaved_measurement_count", {S::Model}, {}, &unsaved_measurement_count),
      command<Unit, CommandError, bool, bool>("set_skew_origin", {S::Model}, {"set_x", "set_y"},
                                              &set_skew_origin),
      command<Unit, CommandError, bool, bool>("set_skew_point", {S::Model}, {"set_x", "set_y"},
                                              &set_skew_point),
      command<Unit, CommandError>("start_measure_point", {S::Model}, {}, &start_measure_point),
      command<Unit, CommandError>("start_measure_line", {S::Model}, {}, &start_measure_line),
      command<Unit, CommandError>("start_measure_line_straightness", {S::Model}, {},
                                  &start_measure_line_straightness),
      command<Unit, CommandError>("start_measure_arc_length", {S::Model}, {}, &start_measure_arc_length),
      in_place(command<std::vector<messages::CameraDescriptor>, ErrorText>("list_cameras", {}, {}, &list_cameras)),
      command<Unit, CommandError, optional<uint32_t>>("set_camera_index", {S::Model}, {"camera_index"},
                                                        &set_camera_index),
      command<Unit, CommandError, messages::CameraOverlayGeneratedSettings>("set_generated_overlay_settings",
                                                                            {S::Model}, {"settings"},
                                                                            &set_generated_overlay_settings),
      command<Unit, CommandError, bool, bool>("set_overlay_sources_enabled", {S::Model},
                                              {"generated_enabled", "vector_enabled"}, &set_overlay_sources_enabled),
      command<Unit, CommandError, string, float>("set_overlay_color", {S::Model}, {"color_hex", "opacity"},
                                                  &set_overlay_color),
      command<Unit, CommandError, optional<int64_t>>("set_selected_vector", {S::Model}, {"vector_id"},
                                                        &set_selected_vector),
      command<int64_t, CommandError, string, string>("add_vector_overlay", {S::Model},
                                                     {"name", "vector_src"}, &add_vector_overlay),
      command<Unit, CommandError, int64_t, string, string, bool>("update_vector_overlay", {S::Model},
                                                                 {"id", "name", "vector_src", "enabled"},
                                                                 &update_vector_overlay),
      command<Unit, CommandError, int64_t>("remove_vector_overlay", {S::Model}, {"id"},
                                                  &remove_vector_overlay));
}();

inline constexpr std::size_t kCommandCount = std::tuple_size_v<decltype(kCommandTable)>;

// The command names in table order.
inline constexpr auto kCommandNames = [] {
  std::array<std::string_view, kCommandCount> names{};
  std::apply([&](const auto&... entry) {
    std::size_t i = 0;
    ((names[i++] = entry.name), ...);
  }, kCommandTable);
  return names;
}();

}  // namespace tabulon::commands
