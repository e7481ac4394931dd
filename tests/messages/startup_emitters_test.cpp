// The named emitters of the start-up, device and switch events, through the program's real event
// list: each must send its own payload type, so that it reaches the pages under the right name.
#include <functional>

#include <gtest/gtest.h>

#include "messages/hardware_messages.h"
#include "messages/startup_messages.h"
#include "messages/switch_records.h"

namespace {

namespace messages = tabulon::messages;

// Keeps the last event handed to the pages.
class LastEventHost : public tabulon::EventHost {
 public:
  base::Expected<void, std::string> deliver_to_pages(std::string_view name, std::string_view json) override {
    last = {std::string(name), std::string(json)};
    return {};
  }
  std::pair<std::string, std::string> last;
};

TEST(NamedEmitters, SendTheirPayloadUnderItsEvent) {
  tabulon::AppHandle app;
  auto host = std::make_shared<LastEventHost>();
  app.events = host;

  struct Case {
    std::function<messages::EmitResult()> emit;
    const char* event;
    const char* json;
  };
  const Case cases[] = {
      {[&] { return messages::emit_splash_screen_status(app, messages::SplashScreenStatus::InitModel); },
       "splash-screen-status", R"({"status":"initModel"})"},
      {[&] { return messages::emit_hardware_error(app, {messages::HardwareError::IoError{}}); }, "hardware-error",
       R"({"type":"ioError"})"},
      {[&] {
         return messages::emit_hardware_autoconfigure_message(app, {messages::HardwareAutoconfigureMessage::Success{}});
       },
       "hardware-autoconfigure-message", R"({"type":"success"})"},
      {[&] { return messages::emit_enable_user_management(app, true); }, "enable-user-management", "true"},
      {[&] { return messages::emit_enable_x_only_operation(app, false); }, "enable-x-only-operation", "false"},
      {[&] { return messages::emit_enable_nonlinear_correction(app, true); }, "enable-nonlinear-correction", "true"},
      {[&] { return messages::emit_enable_skew_correction(app, true); }, "enable-skew-correction", "true"},
      {[&] { return messages::emit_skew_adjustment_status_updated(app, messages::SkewState::Origin); },
       "skew-adjustment-status-updated", R"("origin")"},
  };
  for (const Case& c : cases) {
    host->last = {};
    ASSERT_TRUE(c.emit()) << c.event;
    EXPECT_EQ(host->last.first, c.event);
    EXPECT_EQ(host->last.second, c.json) << c.event;
  }
}

}  // namespace
