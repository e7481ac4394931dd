// The 46 commands the pages can invoke, in table order (the order of the pages' bindings), one row
// each: its name, who may call it while user management is on (access_rule.h), the managed objects
// the dispatcher supplies, the page-sent arguments with their types, the result and error kinds, its
// body, and where it matters the one window that may call it, whether its calls run in the order
// they came, and whether it waits on the operator.
// A new command is one more row here and its body; nothing else lists the commands.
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

}  // namespace table

// The rows form one constant tuple, because each row has its own type, CommandEntry<Ok, Err,
// Args...>; code visits them with std::apply and a generic lambda, not with a loop. A row's
// position is the command's index: kCommandNames keeps this order, match_command() returns a
// position in it, and the descriptions come out in it. Inserting or moving a row shifts the
// positions after it, and the names and the index follow at the next build. The lambda, called on
// the spot, keeps short names such as S, string and Anyone from spreading to whatever includes
// this header.
inline constexpr auto kCommandTable = [] {
  using namespace table;
  using enum Access;
  using std::int64_t;
  using std::optional;
  using std::string;
  using std::uint32_t;
  // The compiler checks each body against its row: set_skew_origin must take (CommandContext&,
  // bool, bool) and return base::Expected<void, CommandError>. Too many argument names do not
  // compile; too few leave empty ones, which table_is_well_formed() refuses. The order of names is
  // not checked, so "name" and "vector_src", both strings, must stand in the order of the body's
  // parameters. The trailing calls each return a changed copy of the row and can be chained, but
  // in_order() and waits_for_operator() set the same field, so the later one would win; no row
  // uses both.
  return std::make_tuple(
      command<Unit, ApplicationInitError>("splashscreen_ready", Anyone, {}, {}, &splashscreen_ready),
      command<Unit, ErrorText>("request_all_state", Anyone, {S::Model}, {}, &request_all_state),
      command<NoResult, NeverFails>("quit", Anyone, {}, {}, &quit),
      command<Unit, ErrorText, Channel<Ports>, Channel<string>>("poll_available_ports", Administrator,
                                                                {S::Tasks, S::HardwareService},
                                                                {"on_refresh", "on_error"}, &poll_available_ports),
      // Sent when the settings close, also after a log-out.
      command<Unit, NeverFails, uint32_t>("stop_task", Anyone, {S::Tasks}, {"id"}, &stop_task),
      command<Unit, NeverFails, bool>("set_enable_user_management", OwnRule, {S::Model}, {"enabled"},
                                      &set_enable_user_management),
      command<Unit, CommandError, bool>("set_enable_x_only_operation", Administrator, {S::Model}, {"enabled"},
                                        &set_enable_x_only_operation),
      command<Unit, CommandError, bool>("set_enable_nonlinear_correction", Administrator, {S::Model}, {"enabled"},
                                        &set_enable_nonlinear_correction),
      command<Unit, CommandError, bool>("set_enable_skew_correction", Administrator, {S::Model}, {"enabled"},
                                        &set_enable_skew_correction),
      command<Unit, ErrorText>("disconnect", Administrator, {S::HardwareService}, {}, &disconnect),
      command<Unit, ErrorText, string>("connect", Administrator, {S::HardwareService}, {"com_port"}, &connect),
      command<Unit, CommandError, LinearAxisConfiguration>("set_x_linear_axis_correction", Administrator,
                                                           {S::Model}, {"config"}, &set_x_linear_axis_correction)
          .in_order(),
      command<Unit, CommandError, LinearAxisConfiguration>("set_y_linear_axis_correction", Administrator,
                                                           {S::Model}, {"config"}, &set_y_linear_axis_correction)
          .in_order(),
      command<Unit, CommandError, LengthArgument, LengthArgument, LengthArgument>(
          "init_nonlinear_configuration", Administrator, {S::Model}, {"reference_distance", "x_range", "y_range"},
          &init_nonlinear_configuration),
      command<Unit, CommandError, GridIndex, GridIndex>("set_nonlinear_planar_reference_pos", Administrator,
                                                        {S::Model}, {"x", "y"}, &set_nonlinear_planar_reference_pos),
      command<Unit, CommandError, GridIndex, GridIndex>("unset_nonlinear_planar_reference_pos", Administrator,
                                                        {S::Model}, {"x", "y"},
                                                        &unset_nonlinear_planar_reference_pos),
      command<Unit, CommandError>("datum_x", Administrator, {S::Model}, {}, &datum_x),
      command<Unit, CommandError>("datum_y", Administrator, {S::Model}, {}, &datum_y),
      command<Unit, ErrorText>("autoconfigure_hardware", Administrator, {S::HardwareService}, {},
                               &autoconfigure_hardware),
      command<Unit, CommandError, messages::Units>("set_units", Administrator, {S::Model}, {"units"}, &set_units),
      command<Unit, CommandError>("export_gage_calibration", Administrator, {}, {}, &export_gage_calibration)
          .only_from("main")
          .waits_for_operator(),
      command<Unit, CommandError>("import_gage_calibration", Administrator, {}, {}, &import_gage_calibration)
          .only_from("main")
          .waits_for_operator(),
      command<Unit, CommandError, string, string, messages::UserRole>("add_user", OwnRule, {},
                                                                      {"username", "password", "role"}, &add_user),
      command<Unit, CommandError, string>("remove_user", OwnRule, {S::Model}, {"username"}, &remove_user),
      command<messages::UserLoginResult, CommandError, string, string>("user_authenticate", OwnRule, {},
                                                                       {"username", "password"}, &user_authenticate),
      command<Unit, CommandError>("user_logout", OwnRule, {S::Model}, {}, &user_logout),
      command<Unit, CommandError, bool>("add_point", LoggedInUser, {S::Model}, {"finish_compound_measure"},
                                        &add_point),
      command<Unit, CommandError, string, string>("rename_measurement", LoggedInUser, {S::Model}, {"uuid", "name"},
                                                  &rename_measurement)
          .in_order(),
      command<optional<string>, CommandError>("record_measurements_to_csv", LoggedInUser, {}, {},
                                              &record_measurements_to_csv)
          .only_from("main")
          .waits_for_operator(),
      command<Unit, CommandError>("reset_free_roam", LoggedInUser, {S::Model}, {}, &reset_free_roam),
      command<uint32_t, CommandError>("unsaved_measurement_count", LoggedInUser, {S::Model}, {},
                                      &unsaved_measurement_count),
      command<Unit, CommandError, bool, bool>("set_skew_origin", LoggedInUser, {S::Model}, {"set_x", "set_y"},
                                              &set_skew_origin),
      command<Unit, CommandError, bool, bool>("set_skew_point", LoggedInUser, {S::Model}, {"set_x", "set_y"},
                                              &set_skew_point),
      command<Unit, CommandError>("start_measure_point", LoggedInUser, {S::Model}, {}, &start_measure_point),
      command<Unit, CommandError>("start_measure_line", LoggedInUser, {S::Model}, {}, &start_measure_line),
      command<Unit, CommandError>("start_measure_line_straightness", LoggedInUser, {S::Model}, {},
                                  &start_measure_line_straightness),
      command<Unit, CommandError>("start_measure_arc_length", LoggedInUser, {S::Model}, {},
                                  &start_measure_arc_length),
      // It opens and queries the video devices, which a driver may leave hanging: a task like the rest.
      command<std::vector<messages::CameraDescriptor>, ErrorText>("list_cameras", Anyone, {}, {}, &list_cameras),
      command<Unit, CommandError, optional<uint32_t>>("set_camera_index", Administrator, {S::Model},
                                                        {"camera_index"}, &set_camera_index),
      command<Unit, CommandError, messages::CameraOverlayGeneratedSettings>("set_generated_overlay_settings",
                                                                            Administrator, {S::Model}, {"settings"},
                                                                            &set_generated_overlay_settings)
          .in_order(),
      command<Unit, CommandError, bool, bool>("set_overlay_sources_enabled", Administrator, {S::Model},
                                              {"generated_enabled", "vector_enabled"}, &set_overlay_sources_enabled)
          .in_order(),
      command<Unit, CommandError, string, float>("set_overlay_color", Administrator, {S::Model},
                                                  {"color_hex", "opacity"}, &set_overlay_color)
          .in_order(),
      command<Unit, CommandError, optional<int64_t>>("set_selected_vector", Administrator, {S::Model},
                                                        {"vector_id"}, &set_selected_vector),
      command<int64_t, CommandError, string, string>("add_vector_overlay", Administrator, {S::Model},
                                                     {"name", "vector_src"}, &add_vector_overlay),
      command<Unit, CommandError, int64_t, string, string, bool>("update_vector_overlay", Administrator, {S::Model},
                                                                 {"id", "name", "vector_src", "enabled"},
                                                                 &update_vector_overlay),
      command<Unit, CommandError, int64_t>("remove_vector_overlay", Administrator, {S::Model}, {"id"},
                                           &remove_vector_overlay));
}();

// Taken from the tuple's type, so a new row changes the count with no edit here. As a constant
// expression it can serve as a template argument: it sizes the name array below and the index
// behind match_command(), and collect_command_types() reserves this many descriptions. The const
// that decltype brings along does no harm, since std::tuple_size gives the same value for a const
// tuple.
inline constexpr std::size_t kCommandCount = std::tuple_size_v<decltype(kCommandTable)>;

// The command names in table order.
inline constexpr auto kCommandNames = [] {
  // Unlike the tuple, an array has one element type and can be indexed at run time or in a loop,
  // which is what the uniqueness check and NameIndex need. The elements are views of the string
  // literals written in the rows, so no characters are copied and the names last as long as the
  // program. An error that carries such a view relies on that.
  std::array<std::string_view, kCommandCount> names{};
  // std::apply spreads the tuple into the pack, one constant reference per row, so rows of
  // different types pass through the same lambda. The capture has to be by reference: the array is
  // filled from inside the lambda, and a copy captured by value could not be assigned to there.
  std::apply([&](const auto&... entry) {
    // The counter moves with the fold over the comma operator, which runs strictly from left to
    // right: the first row writes names[0], "splashscreen_ready", the second names[1],
    // "request_all_state", and so on. Each row advances it once, so the last write lands at
    // kCommandCount - 1 and the array is filled exactly.
    std::size_t i = 0;
    ((names[i++] = entry.name), ...);
  }, kCommandTable);
  // The result is a compile-time constant, which the static_assert on the table and the constexpr
  // name index both require. An index into this array is also the row's index in the tuple. For
  // example, "quit" is the third row and stands at names[2]. It is the only name of four bytes and
  // none is shorter, so the index has first_[4] = 0 and first_[5] = 1, compares one entry and
  // returns position 2.
  return names;
}();

}  // namespace tabulon::commands
