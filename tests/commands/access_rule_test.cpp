// Who may run which command while user management is on: the gating the pages do, made by the
// back end itself. Each command's row says its rule; these tests show that every command is held
// to the rule its row gives, and, through the dispatcher, a call refused or let through per rule.
#include "commands/access_rule.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <string>
#include <tuple>

#include "application_db/db_fixture.h"
#include "call_recorder.h"
#include "commands/command_texts.h"
#include "commands/command_table.h"
#include "commands/command_task.h"
#include "commands/dispatcher.h"

namespace tabulon::commands {
namespace {

using messages::User;
using messages::UserRole;
using testing::CallRecorder;
using testing::json_payload;
using testing::kInsufficientRoleJson;

enum class Caller { Nobody, User, Admin };

const char* caller_name(Caller caller) {
  switch (caller) {
    case Caller::Nobody: return "nobody";
    case Caller::User: return "user";
    case Caller::Admin: return "admin";
  }
  return "";
}

model::Model model_with(bool user_management, Caller caller) {
  model::Model m;
  m.user_management_enabled = user_management;
  m.users = {{"ada", "h1", UserRole::Admin}, {"ulf", "h2", UserRole::User}};
  if (caller == Caller::User) m.current_user = m.users[1];
  if (caller == Caller::Admin) m.current_user = m.users[0];
  return m;
}

bool passes(Access access, bool user_management, Caller caller) {
  if (!user_management) return true;
  switch (access) {
    case Access::Anyone:
    case Access::OwnRule: return true;
    case Access::LoggedInUser: return caller != Caller::Nobody;
    case Access::Administrator: return caller == Caller::Admin;
  }
  return false;
}

TEST(AccessRule, EveryCommandForEveryCallerWithTheSwitchOnAndOff) {
  AppHandle app;
  for (const bool user_management : {false, true}) {
    for (const Caller caller : {Caller::Nobody, Caller::User, Caller::Admin}) {
      const model::Model model = model_with(user_management, caller);
      std::apply(
          [&](const auto&... entry) {
            const auto check = [&](const auto& e) {
              using Err = typename std::decay_t<decltype(e)>::ErrType;
              const std::optional<Reply> refusal = detail::access_refusal<Err>(e.name, e.access, app, &model);
              const std::string where = std::string(e.name) + " as " + caller_name(caller) +
                                        (user_management ? ", user management on" : ", user management off");
              if (passes(e.access, user_management, caller)) {
                EXPECT_FALSE(refusal.has_value()) << where << ": refused with " << refusal->json;
                return;
              }
              ASSERT_TRUE(refusal.has_value()) << where << ": allowed";
              if constexpr (std::is_same_v<Err, NeverFails>) {
                // A switch drops its failures: the refusal answers null, like every other outcome.
                EXPECT_TRUE(refusal->ok) << where;
                EXPECT_EQ(refusal->json, "null") << where;
              } else {
                EXPECT_FALSE(refusal->ok) << where;
                EXPECT_EQ(refusal->json, kInsufficientRoleJson) << where;
              }
            };
            (check(entry), ...);
          },
          kCommandTable);
    }
  }
}

// Through the dispatcher: the arguments are read first, then the access is checked under the model
// lock (the command's own, or a short one for a command that does not name the model), and only
// then does the body run. What an allowed body answers is its own business here.
class AccessThroughDispatch : public ::testing::Test {
 protected:
  std::string call(std::string command, const char* payload, std::string window = "main") {
    const int id = next_id_++;
    dispatcher_.dispatch(recorder_.call(id, std::move(command), json_payload(payload), std::move(window)));
    io_.run();
    io_.restart();
    return recorder_.wait(id).value_or(Reply{false, "<no reply>"}).json;
  }

  void register_model(bool user_management, Caller caller) {
    model_ = std::make_shared<ModelState>(model_with(user_management, caller));
    model_->lock()->db_pool = application_db::testing::open_migrated(dir_ / "app.db");  // bodies that pass write
    app_.state->manage(model_);
  }

  tabulon::testing::TempDir dir_;
  AppHandle app_;
  std::shared_ptr<ModelState> model_;
  boost::asio::io_context io_;
  Dispatcher dispatcher_{io_.get_executor(), app_};
  CallRecorder recorder_;
  int next_id_ = 0;
};

TEST_F(AccessThroughDispatch, ArgumentsComeFirstThenTheAccessCheck) {
  register_model(true, Caller::User);
  EXPECT_EQ(call("set_units", "{}"),
            "\"invalid args `units` for command `set_units`: command set_units missing required key units\"");
  EXPECT_EQ(call("set_units", R"({"units":"inches1Dp"})"), kInsufficientRoleJson);
  EXPECT_EQ(call("set_enable_x_only_operation", R"({"enabled":true})"), kInsufficientRoleJson);
  EXPECT_NE(call("start_measure_point", "{}"), kInsufficientRoleJson);

  model_->lock()->current_user.reset();
  EXPECT_EQ(call("start_measure_point", "{}"), kInsufficientRoleJson);

  model_->lock()->user_management_enabled = false;
  EXPECT_NE(call("set_units", R"({"units":"inches1Dp"})"), kInsufficientRoleJson);
  EXPECT_NE(call("start_measure_point", "{}"), kInsufficientRoleJson);
  // The refused calls changed nothing.
  EXPECT_FALSE(model_->lock()->x_only_operation_enabled);
}

TEST_F(AccessThroughDispatch, WhatMustWorkWithNobodyLoggedInIsNotRefused) {
  register_model(true, Caller::Nobody);
  app_.state->manage(std::make_shared<Tasks>());
  // Anyone: refreshing the state, stopping a polling task, listing cameras (none is registered).
  EXPECT_EQ(call("request_all_state", "{}"), "null");
  EXPECT_EQ(call("stop_task", R"({"id":1})"), "null");
  EXPECT_EQ(call("list_cameras", "{}"), "\"no camera library is available\"");
  // Their own rule: the body runs and answers for itself (here it misses the log-in gate it needs).
  EXPECT_EQ(call("user_authenticate", R"({"username":"ulf","password":"not a digest"})"),
            "\"GTK framework error: StateNotManaged(log-in gate)\"");
  EXPECT_EQ(call("user_logout", "{}"), "null");
  // And no more than that: a measuring command and a setting stay refused.
  EXPECT_EQ(call("reset_free_roam", "{}"), kInsufficientRoleJson);
  EXPECT_EQ(call("set_camera_index", R"({"cameraIndex":1})"), kInsufficientRoleJson);
}

TEST_F(AccessThroughDispatch, TheWindowRuleComesBeforeTheAccessCheck) {
  register_model(true, Caller::Nobody);
  // No file dialogs are registered: a body that ran would say so instead of either refusal.
  for (const char* command : {"export_gage_calibration", "import_gage_calibration", "record_measurements_to_csv"}) {
    const std::string wrong_window = "\"Command called from incorrect window: " + std::string(command) +
                                     " can only be called via the 'main' window\"";
    for (const bool user_management : {true, false}) {
      model_->lock()->user_management_enabled = user_management;
      EXPECT_EQ(call(command, "{}", "splashscreen"), wrong_window) << command << " " << user_management;
    }
    model_->lock()->user_management_enabled = true;
    EXPECT_EQ(call(command, "{}", "main"), kInsufficientRoleJson) << command;
  }
  // Any window may call a command without a rule.
  model_->lock()->user_management_enabled = false;
  EXPECT_EQ(call("set_units", R"({"units":"inches1Dp"})", "splashscreen"), "null");
}

TEST(AccessCheck, ACommandThatDoesNotNameTheModelIsCheckedUnderAShortLockOfItsOwn) {
  AppHandle app;
  // Before the start-up has loaded the model, who is logged in cannot be known: nothing gated runs.
  EXPECT_EQ(detail::access_refusal<ErrorText>("disconnect", Access::Administrator, app, nullptr)->json,
            "\"state not managed for field `model` on command `disconnect`\"");
  EXPECT_FALSE(detail::access_refusal<NeverFails>("stop_task", Access::Anyone, app, nullptr).has_value());

  auto model = std::make_shared<ModelState>(model_with(true, Caller::User));
  app.state->manage(model);
  EXPECT_EQ(detail::access_refusal<ErrorText>("disconnect", Access::Administrator, app, nullptr)->json, kInsufficientRoleJson);
  {
    const auto locked = model->lock();
    locked->current_user = locked->users[0];
  }
  EXPECT_FALSE(detail::access_refusal<ErrorText>("disconnect", Access::Administrator, app, nullptr).has_value());
  // The check has let go of the lock again.
  EXPECT_TRUE(model->lock()->current_user.has_value());
}

}  // namespace
}  // namespace tabulon::commands
