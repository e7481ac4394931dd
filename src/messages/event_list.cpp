/*
 * Turns one list of payload types into a constant array of names and kinds, which the build
 * checks, and a run-time EventList that also carries the type callbacks. Both questions about a
 * name start from that list, so an event's kind comes from the bound_event beside its payload
 * type.
 */
#include "messages/event_list.h"

#include <array>

#include "messages/camera_records.h"
#include "messages/hardware_messages.h"
#include "messages/measurement_records.h"
#include "messages/position_records.h"
#include "messages/startup_messages.h"
#include "messages/switch_records.h"
#include "messages/user_records.h"

namespace tabulon::messages {
namespace {

template <EventPayload... Payloads>
struct Events {
  static constexpr std::array<BoundEvent, sizeof...(Payloads)> bound{kBoundEvent<Payloads>...};
  // Expands the same pack as `bound`, so both hold the events in the same order.
  static EventList list() { return EventList{bind_event<Payloads>()...}; }
};

using ProgramEvents =
    Events<SplashScreenStatus, EnableUserManagement, EnableXOnlyOperation, EnableNonlinearCorrection,
           EnableSkewCorrection, ConnectedDeviceChanged, XLinearCorrectionUpdated, YLinearCorrectionUpdated,
           NonLinearCorrectionUpdated, SkewAdjustmentStatusUpdated, PositionUpdated, UnitsUpdated, UsersListUpdated,
           CurrentUserUpdated, FreeMeasurementUpdated, CameraIndexUpdated, CameraOverlayStateUpdated, HardwareError,
           HardwareAutoconfigureMessage>;

static_assert(are_distinct_legal_names(ProgramEvents::bound),
              "each event of the program has a name of its own, of letters, digits, -, /, : and _");

}  // namespace

const EventList& event_list() {
  // C++ initialises a function-local static on the first call and makes concurrent callers wait,
  // so several threads may make that first call.
  static const EventList list = ProgramEvents::list();
  return list;
}

bool is_state_event(std::string_view name) {
  const EventBinding* binding = event_list().find(name);
  return binding != nullptr && binding->kind == EventKind::State;
}

bool newest_replaces_waiting(std::string_view name) { return is_state_event(name) || name == "hardware-error"; }

}  // namespace tabulon::messages
