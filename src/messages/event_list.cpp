#include "messages/event_list.h"

#include <algorithm>
#include <array>

#include "messages/camera_records.h"
#include "messages/hardware_messages.h"
#include "messages/measurement_records.h"
#include "messages/position_records.h"
#include "messages/startup_messages.h"
#include "messages/switch_records.h"
#include "messages/user_records.h"

namespace tabulon::messages {

const EventList& event_list() {
  static const EventList list{
      bind_event<SplashScreenStatus>("splash-screen-status"),
      bind_event<EnableUserManagement>("enable-user-management"),
      bind_event<EnableXOnlyOperation>("enable-x-only-operation"),
      bind_event<EnableNonlinearCorrection>("enable-nonlinear-correction"),
      bind_event<EnableSkewCorrection>("enable-skew-correction"),
      bind_event<ConnectedDeviceChanged>("connected-device-changed"),
      bind_event<XLinearCorrectionUpdated>("x-linear-correction-updated"),
      bind_event<YLinearCorrectionUpdated>("y-linear-correction-updated"),
      bind_event<NonLinearCorrectionUpdated>("non-linear-correction-updated"),
      bind_event<SkewAdjustmentStatusUpdated>("skew-adjustment-status-updated"),
      bind_event<PositionUpdated>("position-updated"),
      bind_event<UnitsUpdated>("units-updated"),
      bind_event<UsersListUpdated>("users-list-updated"),
      bind_event<CurrentUserUpdated>("current-user-updated"),
      bind_event<FreeMeasurementUpdated>("free-measurement-updated"),
      bind_event<CameraIndexUpdated>("camera-index-updated"),
      bind_event<CameraOverlayStateUpdated>("camera-overlay-state-updated"),
      bind_event<HardwareError>("hardware-error"),
      bind_event<HardwareAutoconfigureMessage>("hardware-autoconfigure-message"),
  };
  return list;
}

bool is_state_event(std::string_view name) {
  static constexpr std::array<std::string_view, 14> kStateEvents = {
      "enable-user-management",      "enable-x-only-operation",        "enable-nonlinear-correction",
      "enable-skew-correction",      "x-linear-correction-updated",    "y-linear-correction-updated",
      "non-linear-correction-updated", "skew-adjustment-status-updated", "position-updated",
      "units-updated",               "current-user-updated",           "free-measurement-updated",
      "camera-index-updated",        "camera-overlay-state-updated",
  };
  return std::find(kStateEvents.begin(), kStateEvents.end(), name) != kStateEvents.end();
}

bool newest_replaces_waiting(std::string_view name) { return is_state_event(name) || name == "hardware-error"; }

}  // namespace tabulon::messages
