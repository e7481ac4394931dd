#include "commands/dispatcher.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <chrono>
#include <semaphore>

#include "call_recorder.h"
#include "scripted_file_dialogs.h"
#include "support/model_events_fixture.h"
#include "commands/argument_check.h"
#include "commands/command_context.h"
#include "commands/command_names.h"
#include "commands/command_table.h"
#include "platform/camera/camera_library.h"

namespace tabulon::commands {
namespace {

using testing::CallRecorder;
using testing::json_payload;

std::string rejection_text(const std::optional<Reply>& reply) {
  if (!reply) return "<no reply>";
  if (reply->ok) return "<resolved with " + reply->json + ">";
  const wire::Json value = wire::Json::parse(reply->json, nullptr, false);
  if (!value.is_string()) return "<rejected with " + reply->json + ">";
  return value.get<std::string>();
}

// A dispatcher over a small pool, before the start-up has registered the model.
class DispatcherBeforeModelLoad : public ::testing::Test {
 protected:
  ~DispatcherBeforeModelLoad() override { pool_.join(); }

  std::optional<Reply> call(std::string command, InvokePayload payload) {
    const int id = next_id_++;
    EXPECT_EQ(dispatcher_.dispatch(recorder_.call(id, command, std::move(payload))), DispatchOutcome::Handled)
        << command;
    return recorder_.wait(id);
  }

  AppHandle app_;
  boost::asio::thread_pool pool_{2};
  Dispatcher dispatcher_{pool_.get_executor(), app_};
  CallRecorder recorder_;
  int next_id_ = 0;
};

// After the start-up: the model, the task registry and a hardware service that found no device.
class DispatcherTest : public DispatcherBeforeModelLoad {
 protected:
  DispatcherTest() {
    app_.state->manage(std::make_shared<ModelState>());
    app_.state->manage(std::make_shared<Tasks>());
    hardware_ = std::make_shared<hardware::SharedHardwareService>(hardware::start_hardware_service(
        app_, [](const std::optional<hardware::DevicePort>&) -> base::Expected<std::vector<hardware::DevicePort>, orvek::devices::SerialPortError> {
          return std::vector<hardware::DevicePort>{};
        }));
    app_.state->manage(hardware_);
  }
  ~DispatcherTest() override { hardware_->shut_down(); }

  std::shared_ptr<hardware::SharedHardwareService> hardware_;
};

TEST_F(DispatcherBeforeModelLoad, CommandsNamingTheModelAreRefusedUntilItIsRegistered) {
  EXPECT_EQ(rejection_text(call("request_all_state", json_payload("{}"))),
            "state not managed for field `model` on command `request_all_state`");
  // Supplied objects are obtained before the page's arguments, so this refusal comes first.
  EXPECT_EQ(rejection_text(call("set_units", json_payload("{}"))),
            "state not managed for field `model` on command `set_units`");

  EXPECT_EQ(rejection_text(call("disconnect", json_payload("{}"))),
            "state not managed for field `hardware_service` on command `disconnect`");
  EXPECT_EQ(rejection_text(call("stop_task", json_payload(R"({"id":1})"))),
            "state not managed for field `tasks` on command `stop_task`");

  app_.state->manage(std::make_shared<ModelState>());
  EXPECT_EQ(rejection_text(call("set_units", json_payload("{}"))), "invalid args `units` for command `set_units`: command set_units missing required key units");
}

TEST(CommandNames, MatchesOnlyExactNames) {
  struct Case {
    std::string name;
    bool matched;
  };
  const Case cases[] = {
      {"quit", true},
      {"unset_nonlinear_planar_reference_pos", true},  // the longest, 36 bytes
      {"Quit", false},
      {"quit ", false},
      {"qui", false},
      {"", false},
      {"set_unit", false},
      {"set_units_", false},
      {std::string("quit\0", 5), false},
      {"unset_nonlinear_planar_reference_posX", false},  // 37 bytes
      {"unset_nonlinear_planar_reference_pas", false},   // same length, last word differs
      {"set_skew_pointt", false},
  };
  for (const Case& c : cases) {
    const std::optional<std::size_t> position = match_command(c.name);
    EXPECT_EQ(position.has_value(), c.matched) << '"' << c.name << '"';
    if (position) {
      EXPECT_EQ(kCommandNames[*position], c.name);
    }
  }
  // Every name of the table finds its own entry.
  for (std::size_t i = 0; i < kCommandNames.size(); ++i) EXPECT_EQ(match_command(kCommandNames[i]), i);
}

TEST(NameIndex, AnyNumberOfNamesMayShareALength) {
  // Six names of four bytes, one shorter and one longer; bytes above 0x7f sort as unsigned.
  constexpr std::array<std::string_view, 10> kNames = {"dddd", "aaaa", "cccc", "eeee", "bbbb", "abcd",
                                                       "ab",   "abcdefgh", "\xff\x01", "\x01\xff"};
  constexpr NameIndex<kNames.size(), longest_name(kNames)> kIndex(kNames);
  static_assert(kIndex.find("eeee") == 3u);
  for (std::size_t i = 0; i < kNames.size(); ++i) EXPECT_EQ(kIndex.find(kNames[i]), i) << kNames[i];
  for (std::string_view missing : {"", "a", "aaab", "eeef", "0000", "ffff", "EEEE", "abc", "abcdefghi", "\xff\x02",
                                   "\x01\xfe", "abcdefgi"}) {
    EXPECT_EQ(kIndex.find(missing), std::nullopt) << missing;
  }
}

// A page listening to every event and a model with user management off, so that any command may
// run; the model is managed by the application handle.
struct StationWithoutUsers {
  StationWithoutUsers() {
    model->lock()->user_management_enabled = false;
    pages.app.state->manage(model);
  }
  tabulon::testing::ModelEventsFixture pages;
  std::shared_ptr<ModelState> model = std::make_shared<ModelState>();
};

TEST(DispatcherWaitingCommands, OpenFileDialogsHoldNoWorkerTheOtherCommandsNeed) {
  // One worker for the commands and one for the dialogs; each dialog stays open (and is then
  // cancelled) until the test lets it close, after another command has been answered.
  StationWithoutUsers station;
  AppHandle& app = station.pages.app;
  auto dialogs = std::make_shared<testing::ScriptedFileDialogs>();
  app.state->manage<platform::FileDialogs>(dialogs);
  std::counting_semaphore<8> may_close(0);
  dialogs->while_open([&may_close] { may_close.acquire(); });
  boost::asio::thread_pool commands(1);
  boost::asio::thread_pool dialog_workers(1);
  Dispatcher dispatcher(commands.get_executor(), dialog_workers.get_executor(), app);
  CallRecorder recorder;

  int id = 0;
  for (const char* waiting : {"import_gage_calibration", "record_measurements_to_csv"}) {
    const int dialog_call = id++;
    ASSERT_EQ(dispatcher.dispatch(recorder.call(dialog_call, waiting, json_payload("{}"))), DispatchOutcome::Handled);
    const int other = id++;
    dispatcher.dispatch(recorder.call(other, "request_all_state", json_payload("{}")));
    EXPECT_TRUE(recorder.wait(other).has_value()) << "while " << waiting << " waits";
    EXPECT_TRUE(recorder.replies(dialog_call).empty()) << waiting;
    may_close.release();
    EXPECT_TRUE(recorder.wait(dialog_call).has_value()) << waiting;
  }
  may_close.release(8);  // nothing waits for a dialog that was never answered
  commands.join();
  dialog_workers.join();
}

TEST(DispatcherInOrderCommands, ABurstOfRenamesIsStoredInTheOrderItCameSoTheLastTypedStays) {
  // The page renames a measurement at every keystroke. Eight workers, and the model held while the
  // burst comes in, so that calls run side by side would race for it once it is let go.
  StationWithoutUsers station;
  tabulon::testing::ModelEventsFixture& pages = station.pages;
  AppHandle& app = pages.app;
  const std::shared_ptr<ModelState>& model = station.model;
  boost::asio::thread_pool workers(8);
  Dispatcher dispatcher(workers.get_executor(), app);
  CallRecorder recorder;
  ASSERT_EQ(dispatcher.dispatch(recorder.call(0, "start_measure_point", json_payload("{}"))), DispatchOutcome::Handled);
  ASSERT_TRUE(recorder.wait(0).has_value());
  const std::string uuid = pages.last("free-measurement-updated")["measurements"][0]["uuid"];

  constexpr int kKeystrokes = 40;
  {
    auto held = model->lock();
    for (int id = 1; id <= kKeystrokes; ++id) {
      const wire::Json payload = {{"uuid", uuid}, {"name", "Bore " + std::to_string(id)}};
      ASSERT_EQ(dispatcher.dispatch(recorder.call(id, "rename_measurement", payload)), DispatchOutcome::Handled);
    }
  }
  for (int id = 1; id <= kKeystrokes; ++id) EXPECT_EQ(rejection_text(recorder.wait(id)), "<resolved with null>") << id;
  workers.join();

  std::vector<std::string> names;
  for (const auto& delivery : pages.host->received_by("main")) {
    if (delivery.event == "free-measurement-updated") names.push_back(wire::Json::parse(delivery.json)["measurements"][0]["name"]);
  }
  std::vector<std::string> expected{"Point"};
  for (int id = 1; id <= kKeystrokes; ++id) expected.push_back("Bore " + std::to_string(id));
  EXPECT_EQ(names, expected);
}

TEST_F(DispatcherTest, UnmatchedNameIsReleasedUnanswered) {
  EXPECT_EQ(dispatcher_.dispatch(recorder_.call(1, "Quit", json_payload("{}"))), DispatchOutcome::NotHandled);
  pool_.wait();
  EXPECT_TRUE(recorder_.replies(1).empty());
  EXPECT_EQ(command_not_found_text("Quit"), "Command Quit not found");
}

TEST_F(DispatcherTest, RefusesArgumentsBeforeAnyBodyRuns) {
  struct Case {
    const char* command;
    InvokePayload payload;
    std::string rejection;
  };
  const Case cases[] = {
      {"stop_task", json_payload("{}"), "invalid args `id` for command `stop_task`: command stop_task missing required key id"},
      {"set_units", json_payload("null"), "invalid args `units` for command `set_units`: command set_units missing required key units"},
      {"set_units", json_payload("[\"inches1Dp\"]"), "invalid args `units` for command `set_units`: command set_units missing required key units"},
      // The key is the camelCase form; the declared name is not recognised.
      {"init_nonlinear_configuration", json_payload(R"({"reference_distance":1,"xRange":1,"yRange":1})"),
       "invalid args `referenceDistance` for command `init_nonlinear_configuration`: command init_nonlinear_configuration missing required key referenceDistance"},
      {"stop_task", json_payload(R"({"id":"3"})"),
       "invalid args `id` for command `stop_task`: invalid type: string \"3\", expected u32"},
      {"stop_task", json_payload(R"({"id":4294967296})"),
       "invalid args `id` for command `stop_task`: invalid value: integer `4294967296`, expected u32"},
      {"set_nonlinear_planar_reference_pos", json_payload(R"({"x":-1,"y":0})"),
       "invalid args `x` for command `set_nonlinear_planar_reference_pos`: invalid value: integer `-1`, "
       "expected usize"},
      {"unset_nonlinear_planar_reference_pos", json_payload(R"({"x":0,"y":1.5})"),
       "invalid args `y` for command `unset_nonlinear_planar_reference_pos`: invalid type: floating point "
       "`1.5`, expected usize"},
      {"init_nonlinear_configuration", json_payload(R"({"referenceDistance":"25","xRange":1,"yRange":1})"),
       "invalid args `referenceDistance` for command `init_nonlinear_configuration`: invalid type: string "
       "\"25\", expected f64"},
      // The first argument that cannot be read is the one reported.
      {"add_user", json_payload(R"({"username":7})"),
       "invalid args `username` for command `add_user`: invalid type: integer `7`, expected a string"},
      {"add_user", json_payload(R"({"username":"ann","password":"d1"})"),
       "invalid args `role` for command `add_user`: command add_user missing required key role"},
      {"set_overlay_color", json_payload(R"({"colorHex":"#ff0000","opacity":true})"),
       "invalid args `opacity` for command `set_overlay_color`: invalid type: boolean `true`, expected f32"},
      {"set_camera_index", json_payload(R"({"cameraIndex":-2})"),
       "invalid args `cameraIndex` for command `set_camera_index`: invalid value: integer `-2`, expected u32"},
      {"poll_available_ports", json_payload(R"({"onRefresh":"__CHANNEL__:x","onError":"__CHANNEL__:2"})"),
       "invalid args `onRefresh` for command `poll_available_ports`: invalid value: string \"__CHANNEL__:x\", "
       "expected a channel reference `__CHANNEL__:<id>`"},
      {"set_units", InvokePayload(std::vector<std::uint8_t>{1, 2, 3}),
       "invalid args `units` for command `set_units`: command set_units expected a value for key units but the IPC "
       "call used a bytes payload"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rejection_text(call(c.command, c.payload)), c.rejection) << c.command;
  }
}

TEST_F(DispatcherTest, RecordReadersRefuseWithTheirOwnMessage) {
  // The reason after the colon is the record reader's own text, passed on whole.
  const std::string units = rejection_text(call("set_units", json_payload(R"({"units":"inches"})")));
  EXPECT_EQ(units.rfind("invalid args `units` for command `set_units`: unknown variant `inches`", 0), 0u) << units;
  const std::string config =
      rejection_text(call("set_x_linear_axis_correction", json_payload(R"({"config":{"offset":1}})")));
  EXPECT_EQ(config.rfind("invalid args `config` for command `set_x_linear_axis_correction`: missing field", 0), 0u)
      << config;
}

TEST_F(DispatcherTest, ARefusalQuotesALongValueByItsFirstBytesAndItsLength) {
  // A page may send a value of any size; the refusal keeps its text and repeats only the start.
  const std::string huge(1 << 20, 'x');
  const std::string quoted = std::string(64, 'x') + "\u2026[1048576 bytes]";
  const std::string units =
      "`, expected one of `inches1Dp`, `inches2Dp`, `inches3Dp`, `millimeters1Dp`, `millimeters2Dp`";
  struct Case {
    const char* command;
    wire::Json payload;
    std::string rejection;
  };
  const Case cases[] = {
      {"set_units", {{"units", huge}},
       "invalid args `units` for command `set_units`: unknown variant `" + quoted + units},
      {"set_units", {{"units", {{huge, nullptr}}}},
       "invalid args `units` for command `set_units`: unknown variant `" + quoted + units},
      {"stop_task", {{"id", huge}}, "invalid args `id` for command `stop_task`: invalid type: string \"" + quoted +
                                        "\", expected u32"},
      {"poll_available_ports", {{"onRefresh", "__CHANNEL__:" + huge}, {"onError", "__CHANNEL__:2"}},
       "invalid args `onRefresh` for command `poll_available_ports`: invalid value: string \"__CHANNEL__:" +
           std::string(52, 'x') + "\u2026[1048588 bytes]\", expected a channel reference `__CHANNEL__:<id>`"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rejection_text(call(c.command, InvokePayload(c.payload))), c.rejection) << c.command;
  }
  EXPECT_EQ(command_not_found_text(huge), "Command " + quoted + " not found");
}

TEST(ArgumentCheck, AcceptsWellFormedCalls) {
  struct Case {
    const char* command;
    InvokePayload payload;
  };
  const Case cases[] = {
      {"stop_task", json_payload(R"({"id":3,"unexpected":true})")},  // an extra key is ignored
      {"set_camera_index", json_payload(R"({"cameraIndex":null})")},
      {"set_selected_vector", json_payload(R"({"vectorId":null})")},
      {"set_nonlinear_planar_reference_pos", json_payload(R"({"y":2,"x":0})")},
      {"poll_available_ports", json_payload(R"({"onRefresh":"__CHANNEL__:1","onError":"__CHANNEL__:2"})")},
      {"init_nonlinear_configuration", json_payload(R"({"referenceDistance":25,"xRange":100.5,"yRange":0})")},
      {"set_overlay_color", json_payload(R"({"colorHex":"#00ff00","opacity":0.5})")},
      {"update_vector_overlay", json_payload(R"({"id":-4,"name":"a","vectorSrc":"<svg/>","enabled":false})")},
      // A command without arguments ignores its payload, whatever it is.
      {"disconnect", InvokePayload(std::vector<std::uint8_t>{0xff})},
      {"datum_x", json_payload("42")},
      {"list_cameras", json_payload("null")},
  };
  CallRecorder recorder;
  for (const Case& c : cases) {
    const std::optional<std::size_t> position = match_command(c.command);
    ASSERT_TRUE(position) << c.command;
    const InvokeCall invocation = recorder.call(0, c.command, c.payload);
    EXPECT_EQ(argument_refusal(*position, invocation), std::nullopt) << c.command;
  }
}

TEST(ArgumentCheck, OnlyTheCameraIndexAndTheSelectedVectorMayBeLeftOut) {
  // Their absent key counts as null; every other command refuses a call without its first key.
  CallRecorder recorder;
  std::apply(
      [&](const auto&... entry) {
        const auto check = [&](const auto& e, std::size_t position) {
          if (e.arguments.empty()) return;
          const std::optional<std::string> refusal =
              argument_refusal(position, recorder.call(0, std::string(e.name), json_payload("{}")));
          if (e.name == "set_camera_index" || e.name == "set_selected_vector") {
            EXPECT_EQ(refusal, std::nullopt) << e.name;
            return;
          }
          const std::string key = wire::types::camel_case(e.arguments[0]);
          EXPECT_EQ(refusal, invalid_args_text(e.name, key, missing_key_text(e.name, key))) << e.name;
        };
        std::size_t position = 0;
        (check(entry, position++), ...);
      },
      kCommandTable);
  // Only a key missing from an object counts as null: a payload that is no object is still refused.
  const std::optional<std::size_t> selected = match_command("set_selected_vector");
  ASSERT_TRUE(selected);
  EXPECT_EQ(argument_refusal(*selected, recorder.call(0, "set_selected_vector", json_payload("null"))),
            invalid_args_text("set_selected_vector", "vectorId", missing_key_text("set_selected_vector", "vectorId")));
}

TEST(DispatcherTasks, EveryCommandListCamerasTooWaitsForTheExecutor) {
  // Nothing runs the executor until the test does: no answer can come from the dispatch itself.
  boost::asio::io_context idle;
  Dispatcher dispatcher(idle.get_executor(), AppHandle{});
  CallRecorder recorder;
  const InvokePayload payloads[] = {json_payload("null"), json_payload(R"({"any":1})"),
                                    InvokePayload(std::vector<std::uint8_t>{})};
  int id = 0;
  for (const InvokePayload& payload : payloads) {
    EXPECT_EQ(dispatcher.dispatch(recorder.call(id, "list_cameras", payload)), DispatchOutcome::Handled);
    EXPECT_TRUE(recorder.replies(id).empty()) << id;
    ++id;
  }
  EXPECT_EQ(dispatcher.dispatch(recorder.call(99, "set_units", json_payload("{}"))), DispatchOutcome::Handled);
  EXPECT_TRUE(recorder.replies(99).empty());
  idle.run();
  // The listing answers from its body whatever the payload; here no camera library is registered.
  for (int i = 0; i < id; ++i) EXPECT_EQ(rejection_text(recorder.wait(i)), "no camera library is available") << i;
  EXPECT_EQ(recorder.replies(99).size(), 1u);
}

// A camera library whose enumeration hangs, as a driver's can, until the test lets it return.
class HangingCameras : public platform::camera::CameraLibrary {
 public:
  base::Expected<std::vector<platform::camera::CameraDevice>, std::string> list_devices() override {
    entered.release();
    // Bounded only against a hang of the test itself.
    if (!may_return.try_acquire_for(std::chrono::seconds(60))) return base::unexpected(std::string("never let go"));
    return std::vector<platform::camera::CameraDevice>{{0, "Bench Camera", "/dev/video0"}};
  }
  base::Expected<std::unique_ptr<platform::camera::OpenCamera>, std::string> open(std::uint32_t) override {
    return base::unexpected(std::string("not opened in this test"));
  }

  std::binary_semaphore entered{0};
  std::binary_semaphore may_return{0};
};

TEST(DispatcherTasks, ACameraListingThatHangsHoldsUpOneWorkerNeverTheDeliveringThread) {
  AppHandle app;
  auto cameras = std::make_shared<HangingCameras>();
  app.state->manage<platform::camera::CameraLibrary>(cameras);
  boost::asio::thread_pool workers(2);
  Dispatcher dispatcher(workers.get_executor(), app);
  CallRecorder recorder;

  // The dispatch returns while the listing still hangs on a worker.
  EXPECT_EQ(dispatcher.dispatch(recorder.call(0, "list_cameras", json_payload("{}"))), DispatchOutcome::Handled);
  ASSERT_TRUE(cameras->entered.try_acquire_for(std::chrono::seconds(60)));
  EXPECT_TRUE(recorder.replies(0).empty());
  // The delivering thread goes on dispatching, and the other worker answers.
  dispatcher.dispatch(recorder.call(1, "request_all_state", json_payload("{}")));
  EXPECT_EQ(rejection_text(recorder.wait(1)), "state not managed for field `model` on command `request_all_state`");
  EXPECT_TRUE(recorder.replies(0).empty());

  cameras->may_return.release();
  const std::optional<Reply> listed = recorder.wait(0);
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->ok);
  EXPECT_EQ(listed->json, R"([{"index":0,"name":"Bench Camera"}])");
  workers.join();
}

TEST_F(DispatcherTest, ConcurrentCallsOfOneCommandAreEachAnsweredOnce) {
  constexpr int kCalls = 16;
  for (int id = 0; id < kCalls; ++id) {
    // Each call lacks a different key, so each answer shows which call it belongs to.
    const std::string payload = id % 2 == 0 ? R"({"colorHex":"#000000"})" : R"({"opacity":1})";
    ASSERT_EQ(dispatcher_.dispatch(recorder_.call(id, "set_overlay_color", wire::Json::parse(payload))),
              DispatchOutcome::Handled);
  }
  pool_.wait();
  for (int id = 0; id < kCalls; ++id) {
    const std::vector<Reply> replies = recorder_.replies(id);
    ASSERT_EQ(replies.size(), 1u) << id;
    const char* key = id % 2 == 0 ? "opacity" : "colorHex";
    EXPECT_EQ(rejection_text(replies.front()),
              invalid_args_text("set_overlay_color", key, missing_key_text("set_overlay_color", key)));
  }
}

}  // namespace
}  // namespace tabulon::commands
