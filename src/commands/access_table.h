// Who may run each command while user management is on. The pages gate what they show; the back
// end makes the same checks itself so that a page (or anything else that reaches the bridge)
// cannot run a command its user is not allowed to. While user management is off, anyone may run
// anything. The command task consults this after the arguments were read, the model lock was
// taken and the command's window rule (window_rules.h) was met, before the body runs.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "model/model.h"

namespace tabulon::commands {

enum class Access : std::uint8_t {
  // Start-up, state refresh, quit and what must work with nobody logged in (stopping a polling
  // task when the settings close, listing cameras, which changes nothing).
  Anyone,
  // The user commands: their bodies make their own tests (the switch, roles, the empty list).
  OwnRule,
  // The operator's measuring commands: somebody must be logged in.
  LoggedInUser,
  // Everything the settings dialog offers: an administrator must be logged in.
  Administrator,
};

struct AccessRule {
  std::string_view command;
  Access access;
};

inline constexpr std::array kAccessTable = {
    AccessRule{"splashscreen_ready", Access::Anyone},
    AccessRule{"request_all_state", Access::Anyone},
    AccessRule{"quit", Access::Anyone},
    AccessRule{"poll_available_ports", Access::Administrator},
    AccessRule{"stop_task", Access::Anyone},
    AccessRule{"set_enable_user_management", Access::OwnRule},
    AccessRule{"set_enable_x_only_operation", Access::Administrator},
    AccessRule{"set_enable_nonlinear_correction", Access::Administrator},
    AccessRule{"set_enable_skew_correction", Access::Administrator},
    AccessRule{"disconnect", Access::Administrator},
    AccessRule{"connect", Access::Administrator},
    AccessRule{"set_x_linear_axis_correction", Access::Administrator},
    AccessRule{"set_y_linear_axis_correction", Access::Administrator},
    AccessRule{"init_nonlinear_configuration", Access::Administrator},
    AccessRule{"set_nonlinear_planar_reference_pos", Access::Administrator},
    AccessRule{"unset_nonlinear_planar_reference_pos", Access::Administrator},
    AccessRule{"datum_x", Access::Administrator},
    AccessRule{"datum_y", Access::Administrator},
    AccessRule{"autoconfigure_hardware", Access::Administrator},
    AccessRule{"set_units", Access::Administrator},
    AccessRule{"export_gage_calibration", Access::Administrator},
    AccessRule{"import_gage_calibration", Access::Administrator},
    AccessRule{"add_user", Access::OwnRule},
    AccessRule{"remove_user", Access::OwnRule},
    AccessRule{"user_authenticate", Access::OwnRule},
    AccessRule{"user_logout", Access::OwnRule},
    AccessRule{"add_point", Access::LoggedInUser},
    AccessRule{"rename_measurement", Access::LoggedInUser},
    AccessRule{"record_measurements_to_csv", Access::LoggedInUser},
    AccessRule{"reset_free_roam", Access::LoggedInUser},
    AccessRule{"unsaved_measurement_count", Access::LoggedInUser},
    AccessRule{"set_skew_origin", Access::LoggedInUser},
    AccessRule{"set_skew_point", Access::LoggedInUser},
    AccessRule{"start_measure_point", Access::LoggedInUser},
    AccessRule{"start_measure_line", Access::LoggedInUser},
    AccessRule{"start_measure_line_straightness", Access::LoggedInUser},
    AccessRule{"start_measure_arc_length", Access::LoggedInUser},
    AccessRule{"list_cameras", Access::Anyone},
    AccessRule{"set_camera_index", Access::Administrator},
    AccessRule{"set_generated_overlay_settings", Access::Administrator},
    AccessRule{"set_overlay_sources_enabled", Access::Administrator},
    AccessRule{"set_overlay_color", Access::Administrator},
    AccessRule{"set_selected_vector", Access::Administrator},
    AccessRule{"add_vector_overlay", Access::Administrator},
    AccessRule{"update_vector_overlay", Access::Administrator},
    AccessRule{"remove_vector_overlay", Access::Administrator},
};

// The rule of `command`. Every command of the command table has one (checked when the program is
// built); a name outside the table (a test's own command) is open to anyone.
constexpr Access access_of(std::string_view command) {
  for (const AccessRule& rule : kAccessTable) {
    if (rule.command == command) return rule.access;
  }
  return Access::Anyone;
}

// Whether the model's switch and current user let a command with this rule run.
bool access_granted(Access access, const model::Model& model);

}  // namespace tabulon::commands
