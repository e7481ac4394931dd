// The program's own bindings: the 19 events in table order, each with its payload type, and a real
// emit through a registry mounted from them.
#include <gtest/gtest.h>

#include <typeindex>

#include "events/fake_event_host.h"
#include "messages/camera_records.h"
#include "messages/event_list.h"
#include "messages/hardware_messages.h"
#include "messages/measurement_records.h"
#include "messages/position_records.h"
#include "messages/startup_messages.h"
#include "messages/switch_records.h"
#include "messages/user_records.h"

namespace tabulon::messages {
namespace {

// One row of the table below; the payload is held as a type_index so that types can be compared at
// run time with the identity a binding reports.
struct Expected {
  const char* name;
  std::type_index payload;
  bool state;     // its payload is the whole current state of something
  bool replaces;  // a newer one makes a waiting older one needless; the others must all arrive
};

TEST(EventListTest, HoldsTheNineteenBindingsInTableOrderEachStateOrNotAndReplacedOrNot) {
  // The two flags are independent: "hardware-error" is not a state, yet a newer one replaces a
  // waiting one. Rows are compared by index, so adding, removing or moving a binding means
  // changing the same row here.
  const Expected table[] = {
      {"splash-screen-status", typeid(SplashScreenStatus), false, false},
      {"enable-user-management", typeid(EnableUserManagement), true, true},
      {"enable-x-only-operation", typeid(EnableXOnlyOperation), true, true},
      {"enable-nonlinear-correction", typeid(EnableNonlinearCorrection), true, true},
      {"enable-skew-correction", typeid(EnableSkewCorrection), true, true},
      {"connected-device-changed", typeid(ConnectedDeviceChanged), false, false},
      {"x-linear-correction-updated", typeid(XLinearCorrectionUpdated), true, true},
      {"y-linear-correction-updated", typeid(YLinearCorrectionUpdated), true, true},
      {"non-linear-correction-updated", typeid(NonLinearCorrectionUpdated), true, true},
      {"skew-adjustment-status-updated", typeid(SkewAdjustmentStatusUpdated), true, true},
      {"position-updated", typeid(PositionUpdated), true, true},
      {"units-updated", typeid(UnitsUpdated), true, true},
      {"users-list-updated", typeid(UsersListUpdated), false, false},
      {"current-user-updated", typeid(CurrentUserUpdated), true, true},
      {"free-measurement-updated", typeid(FreeMeasurementUpdated), true, true},
      {"camera-index-updated", typeid(CameraIndexUpdated), true, true},
      {"camera-overlay-state-updated", typeid(CameraOverlayStateUpdated), true, true},
      {"hardware-error", typeid(HardwareError), false, true},
      {"hardware-autoconfigure-message", typeid(HardwareAutoconfigureMessage), false, false},
  };
  const std::vector<EventBinding>& bindings = event_list().bindings();
  // The loop below runs to bindings.size() and indexes table with it, so a longer list would read
  // past the table's end if the test went on.
  ASSERT_EQ(bindings.size(), std::size(table));

  // One collection serves all the bindings, since asking for a payload's type also describes it
  // there.
  wire::types::TypeCollection collection;
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    SCOPED_TRACE(table[i].name);
    EXPECT_EQ(bindings[i].name, table[i].name);
    // Goes through the function stored in the binding, so this checks the type the binding really
    // carries and not just its name.
    const PayloadType payload = bindings[i].payload_type_id(collection);
    EXPECT_EQ(payload.identity, table[i].payload);
    EXPECT_TRUE(is_legal_event_name(bindings[i].name));
    EXPECT_EQ(is_state_event(bindings[i].name), table[i].state);
    EXPECT_EQ(newest_replaces_waiting(bindings[i].name), table[i].replaces);
  }
  // A name outside the list is neither a state nor replaceable, so such events must all be
  // delivered.
  EXPECT_FALSE(is_state_event("an-event-of-a-page"));
  EXPECT_FALSE(newest_replaces_waiting("an-event-of-a-page"));
}

// Uses two real payloads on a page that listens to both, beside a page that listens only to a
// third event and must stay empty.
TEST(EventListTest, PositionThenFreeMeasurementReachEveryListeningPageInEmitOrder) {
  auto host = std::make_shared<testing::FakeEventHost>(std::vector<testing::FakeEventHost::Page>{
      {"main", {"position-updated", "free-measurement-updated"}, {}},
      {"splashscreen", {"splash-screen-status"}, {}}});
  AppHandle app;
  app.events = host;

  PositionUpdated position;
  // The first axis has a position and the second has none. 0.0254 is written times 1000, as 25.4,
  // which the search in the JSON below relies on.
  position.linear_corrected_positions = {0.0254, std::nullopt};
  FreeMeasurementUpdated free;
  free.free_measurement.measurements.push_back(Measurement{Measurement::None{}});

  ASSERT_TRUE(emit_event(app, position));
  ASSERT_TRUE(emit_event(app, free));

  const std::vector<testing::Delivery> main = host->received_by("main");
  // Guards the indexing of main[0] and main[1] that follows.
  ASSERT_EQ(main.size(), 2u);
  EXPECT_EQ(main[0].event, "position-updated");
  // This shows only that the emit sends what to_json produces; the search for 25.4 on the next
  // line pins the content itself.
  EXPECT_EQ(main[0].json, wire::to_json(position));
  EXPECT_NE(main[0].json.find("25.4"), std::string::npos) << "lengths travel in millimetres";
  EXPECT_EQ(main[1].event, "free-measurement-updated");
  EXPECT_EQ(main[1].json, R"({"measurements":[{"type":"none"}]})");
  EXPECT_TRUE(host->received_by("splashscreen").empty());
}

}  // namespace
}  // namespace tabulon::messages
