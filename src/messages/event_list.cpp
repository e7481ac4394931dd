#include "messages/event_list.h"

#include "messages/camera_records.h"
#include "messages/hardware_messages.h"
#include "messages/measurement_records.h"
#include "messages/position_records.h"
#include "messages/startup_messages.h"
#include "messages/switch_records.h"
#include "messages/user_records.h"

namespace tabulon::messages {

const EventList& event_list() {
  constexpr EventKind kState = EventKind::State;
  constexpr EventKind kReport = EventKind::Report;
  static const EventList list{
      bind_event<SplashScreenStatus>("splash-screen-status", kReport),
      bind_event<EnableUserManagement>("enable-user-management", kState),
      bind_event<EnableXOnlyOperation>("enable-x-only-operation", kState),
      bind_event<EnableNonlinearCorrection>("enable-nonlinear-correction", kState),
      bind_event<EnableSkewCorrection>("enable-skew-correction", kState),
      bind_event<ConnectedDeviceChanged>("connected-device-changed", kReport),
      bind_event<XLinearCorrectionUpdated>("x-linear-correction-updated", kState),
      bind_event<YLinearCorrectionUpdated>("y-linear-correction-updated", kState),
      bind_event<NonLinearCorrectionUpdated>("non-linear-correction-updated", kState),
      bind_event<SkewAdjustmentStatusUpdated>("skew-adjustment-status-updated", kState),
      bind_event<PositionUpdated>("position-updated", kState),
      bind_event<UnitsUpdated>("units-updated", kState),
      bind_event<UsersListUpdated>("users-list-updated", kReport),
      bind_event<CurrentUserUpdated>("current-user-updated", kState),
      bind_event<FreeMeasurementUpdated>("free-measurement-updated", kState),
      bind_event<CameraIndexUpdated>("camera-index-updated", kState),
      bind_event<CameraOverlayStateUpdated>("camera-overlay-state-updated", kState),
      bind_event<HardwareError>("hardware-error", kReport),
      bind_event<HardwareAutoconfigureMessage>("hardware-autoconfigure-message", kReport),
  };
  return list;
}

bool is_state_event(std::string_view name) {
  const EventBinding* binding = event_list().find(name);
  return binding != nullptr && binding->kind == EventKind::State;
}

bool newest_replaces_waiting(std::string_view name) { return is_state_event(name) || name == "hardware-error"; }

}  // namespace tabulon::messages
