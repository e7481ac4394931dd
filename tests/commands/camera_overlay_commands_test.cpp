// The camera and overlay commands through the dispatcher, on a real database file: what they
// store, announce and what a restart (a fresh model load) brings back.
#include <gtest/gtest.h>

#include <boost/asio/thread_pool.hpp>

#include "application_db/db_fixture.h"
#include "call_recorder.h"
#include "commands/command_context.h"
#include "commands/dispatcher.h"
#include "events/fake_event_host.h"
#include "model/camera_overlay/vector_source.h"
#include "platform/camera/synthetic_camera.h"

namespace tabulon::commands {
namespace {

using application_db::testing::exec;
using application_db::testing::rows;
using tabulon::testing::TempDir;
using testing::CallRecorder;
using testing::json_payload;

// The fake page is set up with these same two names, and events() filters on them, so a test sees
// an announcement only if the command sends exactly this text.
constexpr const char* kOverlayEvent = "camera-overlay-state-updated";
constexpr const char* kIndexEvent = "camera-index-updated";

// Each test gets its own temporary directory, database file, model and event host. Calls run on a
// pool of two workers while the test thread blocks for the reply, so a test reads the model and
// the received events after the command has answered.
class CameraCommandsTest : public ::testing::Test {
 protected:
  CameraCommandsTest() {
    // The member initialisers have all run by now, so the dispatcher already holds its copy of
    // app_. What is registered below still reaches it, because the handle refers to its state
    // through a shared pointer.
    pool_ = application_db::testing::open_migrated(dir_ / "persistence-1.db");
    auto model = model::load_all_from_db(pool_);
    EXPECT_TRUE(model.has_value());
    // Who may call these commands is the access table's concern; here nobody is logged in.
    model->user_management_enabled = false;
    model_ = std::make_shared<ModelState>(std::move(*model));
    app_.state->manage(model_);
    // Both cameras have the same format and size and therefore the same name, so nothing but the
    // index tells them apart.
    app_.state->manage<platform::camera::CameraLibrary>(platform::camera::make_synthetic_library(
        {{platform::camera::PixelFormat::Yuyv, 64, 48}, {platform::camera::PixelFormat::Yuyv, 64, 48}}));
  }
  // Members are destroyed in reverse order, which takes recorder_ and dispatcher_ before workers_.
  // Joining first lets running work finish, so that no worker calls a responder whose recorder is
  // already gone.
  ~CameraCommandsTest() override { workers_.join(); }

  struct Answer {
    bool ok = false;
    std::string json;  // the result, or the rejection as JSON
  };
  // Sends one command from the main window and waits for its first reply. Tests look at the model,
  // the database and the events straight afterwards, so they depend on a command storing and
  // announcing before it replies.
  Answer call(std::string command, const char* payload) {
    const int id = next_id_++;
    dispatcher_.dispatch(recorder_.call(id, command, json_payload(payload)));
    auto reply = recorder_.wait(id);
    EXPECT_TRUE(reply.has_value()) << command;
    // A reply that never came returns as a refused answer, but the check above has already failed
    // the test, so a timeout cannot pass for an expected refusal.
    return reply ? Answer{reply->ok, reply->json} : Answer{};
  }
  // A rejection arrives as a JSON string. Parsing removes the quotes and escapes, so that tests
  // compare the plain message.
  static std::string rejection(const Answer& a) {
    EXPECT_FALSE(a.ok) << a.json;
    return wire::Json::parse(a.json).get<std::string>();
  }

  // Gives the JSON of the events of one name that the main page received, in the order the host
  // recorded them. Tests count these to tell an announcement from silence.
  std::vector<std::string> events(std::string_view name) {
    std::vector<std::string> out;
    for (const auto& d : host_->received_by("main")) {
      if (d.event == name) out.push_back(d.json);
    }
    return out;
  }
  std::string last_overlay_event() {
    auto all = events(kOverlayEvent);
    // The placeholder is not the JSON of an overlay state, so a comparison after a missing event
    // fails with a readable value.
    return all.empty() ? "<none>" : all.back();
  }
  // The copy is made while the temporary lock is still held, so the caller can inspect it freely.
  // It is a snapshot: a later command does not change it.
  messages::CameraOverlayState model_overlay() { return model_->lock()->camera_overlay_state; }
  // What a restart would load from the same file.
  model::Model reloaded() {
    // A second pool on the same file makes the values come from what was written to the database,
    // not from the model in memory.
    auto model = model::load_all_from_db(application_db::testing::open_migrated(dir_ / "persistence-1.db"));
    EXPECT_TRUE(model.has_value());
    return std::move(*model);
  }
  static std::string overlay_json(const messages::CameraOverlayState& state) {
    using messages::write_json;
    return wire::to_json(state);
  }

  TempDir dir_;
  application_db::DbPool pool_;
  // The test keeps its own pointer to the host that app_ sends through, which is how it can read
  // back what was delivered.
  std::shared_ptr<tabulon::testing::FakeEventHost> host_ = std::make_shared<tabulon::testing::FakeEventHost>(
      std::vector<tabulon::testing::FakeEventHost::Page>{{"main", {kOverlayEvent, kIndexEvent}, std::nullopt}});
  AppHandle app_{std::make_shared<base::ManagedState>(), host_};  // before the dispatcher takes its copy
  std::shared_ptr<ModelState> model_;
  // Must be declared before the dispatcher, which takes its executor during initialisation.
  boost::asio::thread_pool workers_{2};
  Dispatcher dispatcher_{workers_.get_executor(), app_};
  CallRecorder recorder_;
  // Each call needs a fresh id: the recorder keeps replies by id and wait() returns the first one,
  // so a reused id would give back an old answer.
  int next_id_ = 0;
};

// With two equal names, this shows that the list is not merged by name and that the indexes count
// up from 0.
TEST_F(CameraCommandsTest, ListCamerasGivesIndexAndNameInEnumerationOrder) {
  const Answer a = call("list_cameras", "{}");
  ASSERT_TRUE(a.ok) << a.json;
  EXPECT_EQ(a.json,
            R"j([{"index":0,"name":"Synthetic camera (yuyv 64x48)"},{"index":1,"name":"Synthetic camera (yuyv 64x48)"}])j");
}

TEST_F(CameraCommandsTest, SetCameraIndexStoresAnnouncesAndSurvivesARestart) {
  struct Case {
    const char* payload;
    const char* event;
    std::optional<std::uint32_t> stored;
  };
  // The order matters. Both clearing cases follow a stored number, 7 and 4294967295, so a command
  // that ignored null or an absent key would leave that number behind and be caught.
  const Case cases[] = {
      {R"({"cameraIndex":7})", "7", 7u},  // not checked against the attached cameras
      {R"({"cameraIndex":7})", "7", 7u},  // the same again is written and announced again
      {R"({"cameraIndex":null})", "null", std::nullopt},
      {R"({"cameraIndex":4294967295})", "4294967295", 4294967295u},
      {R"({})", "null", std::nullopt},  // an absent key counts as null
  };
  // Counts the accepted calls. Comparing it with the number of events shows one announcement per
  // call, even where the value did not change.
  std::size_t announced = 0;
  for (const Case& c : cases) {
    const Answer a = call("set_camera_index", c.payload);
    ASSERT_TRUE(a.ok) << c.payload << " " << a.json;
    EXPECT_EQ(a.json, "null");
    auto sent = events(kIndexEvent);
    // The macro evaluates its arguments once, so the count goes up by exactly one per case and
    // ends at 5.
    ASSERT_EQ(sent.size(), ++announced) << c.payload;
    EXPECT_EQ(sent.back(), c.event);
    EXPECT_EQ(model_->lock()->camera_index, c.stored);
    EXPECT_EQ(reloaded().camera_index, c.stored) << c.payload;
  }
  // The index must be an unsigned 32-bit integer inside an object: a bare null, a negative number,
  // a fraction, a numeric string and 4294967296, one above the largest value, are all refused.
  for (const char* bad : {R"(null)", R"({"cameraIndex":-1})", R"({"cameraIndex":1.5})", R"({"cameraIndex":"0"})",
                          R"({"cameraIndex":4294967296})"}) {
    EXPECT_FALSE(call("set_camera_index", bad).ok) << bad;
  }
  EXPECT_EQ(events(kIndexEvent).size(), announced);
}

TEST_F(CameraCommandsTest, AFailedCameraIndexWriteKeepsTheOldIndexAndSendsNothing) {
  // Stores a known index and sends the one event that the checks at the end still expect to be
  // alone.
  ASSERT_TRUE(call("set_camera_index", R"({"cameraIndex":1})").ok);
  exec(pool_, "DROP TABLE camera_source");
  const Answer a = call("set_camera_index", R"({"cameraIndex":2})");
  // rfind with position 0 finds a match only at the start, so this tests the prefix and leaves the
  // database's own wording open.
  EXPECT_EQ(rejection(a).rfind("Could not access app database: ", 0), 0u);
  // The model still holds 1, so a failed write must not reach the value in memory. Updating the
  // model before the write would break this.
  EXPECT_EQ(model_->lock()->camera_index, 1u);
  EXPECT_EQ(events(kIndexEvent).size(), 1u);
}

TEST_F(CameraCommandsTest, GeneratedSettingsAreClampedStoredAnnouncedAndRestored) {
  // The counts accept the whole unsigned range, so 0 and 4294967295 are kept. The radius and the
  // dotted length have a minimum of 1: the 0 sent for each becomes 1, while a gap of 1 stays. The
  // unknown key is ignored.
  const Answer a = call("set_generated_overlay_settings", R"({"settings":{
      "horizontalEnabled":false,"verticalEnabled":true,"circleEnabled":false,"horizontalCount":0,
      "verticalCount":4294967295,"circleRadiusPx":0,"lineMode":"dotted","dottedLength":0,"dottedGap":1,"extra":3}})");
  ASSERT_TRUE(a.ok) << a.json;
  const messages::CameraOverlayGeneratedSettings g = model_overlay().generated;
  EXPECT_FALSE(g.horizontal_enabled);
  EXPECT_EQ(g.horizontal_count, 0u);
  EXPECT_EQ(g.vertical_count, 4294967295u);
  EXPECT_EQ(g.circle_radius_px, 1u);
  EXPECT_EQ(g.dotted_length, 1u);
  EXPECT_EQ(g.dotted_gap, 1u);
  EXPECT_EQ(g.line_mode, messages::CameraOverlayGeneratedLineMode::Dotted);
  // The event carries the complete overlay state after clamping, not just the settings that were
  // sent.
  EXPECT_EQ(last_overlay_event(), overlay_json(model_overlay()));
  EXPECT_EQ(reloaded().camera_overlay_state, model_overlay());

  const std::string before = overlay_json(model_overlay());
  // Each payload has a single fault, so the refusal can be put down to it: a negative count, a
  // fractional count, a line mode that does not exist, and a missing dottedGap.
  for (const char* bad : {
           R"({"settings":{"horizontalEnabled":true,"verticalEnabled":true,"circleEnabled":true,"horizontalCount":-1,"verticalCount":1,"circleRadiusPx":1,"lineMode":"solid","dottedLength":1,"dottedGap":1}})",
           R"({"settings":{"horizontalEnabled":true,"verticalEnabled":true,"circleEnabled":true,"horizontalCount":1.5,"verticalCount":1,"circleRadiusPx":1,"lineMode":"solid","dottedLength":1,"dottedGap":1}})",
           R"({"settings":{"horizontalEnabled":true,"verticalEnabled":true,"circleEnabled":true,"horizontalCount":1,"verticalCount":1,"circleRadiusPx":1,"lineMode":"disabled","dottedLength":1,"dottedGap":1}})",
           R"({"settings":{"horizontalEnabled":true,"verticalEnabled":true,"circleEnabled":true,"horizontalCount":1,"verticalCount":1,"circleRadiusPx":1,"lineMode":"solid","dottedLength":1}})",
       }) {
    EXPECT_FALSE(call("set_generated_overlay_settings", bad).ok) << bad;
  }
  EXPECT_EQ(overlay_json(model_overlay()), before);
  // The one event is from the accepted call at the top; the refused ones announced nothing.
  EXPECT_EQ(events(kOverlayEvent).size(), 1u);
}

TEST_F(CameraCommandsTest, ColourAndOpacityAreStoredWithTheOpacityClamped) {
  struct Case {
    const char* payload;
    const char* color;
    float opacity;
  };
  // Opacity is limited to 0 through 1, so -0.5 becomes 0 and 1.7 becomes 1. The colour is kept
  // letter for letter in each accepted length of 3, 4, 6 or 8 digits, without changing case or
  // filling up short forms.
  const Case cases[] = {
      {R"({"colorHex":"#00FF00","opacity":-0.5})", "#00FF00", 0.0f},
      {R"({"colorHex":"#abc","opacity":1.7})", "#abc", 1.0f},
      {R"({"colorHex":"#AbCd","opacity":0.25})", "#AbCd", 0.25f},
      {R"({"colorHex":"#12345678","opacity":1})", "#12345678", 1.0f},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(call("set_overlay_color", c.payload).ok) << c.payload;
    EXPECT_EQ(model_overlay().color_hex, c.color);
    // Exact comparison works here because 0, 0.25 and 1 have exact float values.
    EXPECT_EQ(model_overlay().opacity, c.opacity);
    EXPECT_EQ(last_overlay_event(), overlay_json(model_overlay()));
    EXPECT_EQ(reloaded().camera_overlay_state, model_overlay()) << c.payload;
  }
}

TEST_F(CameraCommandsTest, AColourThatIsNotHashAndHexDigitsIsRefusedButAStoredOneStillLoads) {
  ASSERT_TRUE(call("set_overlay_color", R"({"colorHex":"#123456","opacity":0.5})").ok);
  const std::size_t sent = events(kOverlayEvent).size();
  // The whole text must match, not just its beginning. The list covers lengths between the
  // accepted ones (5 and 7 digits), a wrong character at the right length, a missing or doubled
  // hash, a trailing space, text that continues after a valid short colour, and a mebibyte of
  // valid digits.
  for (const std::string& color :
       {std::string("red"), std::string(""), std::string("#"), std::string("#12345"), std::string("#1234567"),
        std::string("#12345G"), std::string("123456"), std::string("#123456 "), std::string("##12345"),
        std::string("#fff\"><script>alert(1)</script>"), "#" + std::string(std::size_t{1} << 20, 'a')}) {
    // Dumping the colour through the JSON writer escapes the quote in the markup case, so that the
    // payload stays valid JSON and the colour check is what refuses it.
    const std::string payload = R"({"colorHex":)" + wire::Json(color).dump() + R"(,"opacity":1})";
    EXPECT_EQ(rejection(call("set_overlay_color", payload.c_str())),
              "Invalid argument provided to command: overlay color must be # followed by 3, 4, 6 or 8 hex digits")
        << color.substr(0, 40);
  }
  // The refused calls also carried an opacity of 1. It is still 0.5, so a bad colour rejects the
  // whole call and not just its colour part.
  EXPECT_EQ(model_overlay().color_hex, "#123456");
  EXPECT_EQ(model_overlay().opacity, 0.5f);
  EXPECT_EQ(events(kOverlayEvent).size(), sent);
  EXPECT_EQ(rows(pool_, "SELECT color_hex, opacity FROM camera_overlay_config"),
            (std::vector<std::string>{"#123456|0.5"}));

  // What an older version stored is loaded as it is, and the other overlay commands keep it.
  exec(pool_, "UPDATE camera_overlay_config SET color_hex = 'red'");
  // The colour rule applies to command arguments. Loading does not repeat it, so a row that breaks
  // the rule does not stop the model from loading.
  EXPECT_EQ(reloaded().camera_overlay_state.color_hex, "red");
  ASSERT_TRUE(call("add_vector_overlay", R"({"name":"grid","vectorSrc":"<svg/>"})").ok);  // reloads the state
  ASSERT_TRUE(call("set_overlay_sources_enabled", R"({"generatedEnabled":true,"vectorEnabled":true})").ok);
  EXPECT_EQ(model_overlay().color_hex, "red");
  EXPECT_EQ(reloaded().camera_overlay_state.color_hex, "red");
}

TEST_F(CameraCommandsTest, WithoutAConfigRowEachWriterFallsBackToTheDefaultsOfTheOtherColumns) {
  exec(pool_, "DELETE FROM camera_overlay_config");
  // With no row to update, the write has to create one. The columns it was not given become:
  // generated source on, vector source off, nothing selected.
  ASSERT_TRUE(call("set_overlay_color", R"({"colorHex":"#0000FF","opacity":0.5})").ok);
  EXPECT_EQ(rows(pool_, "SELECT generated_source_enabled, vector_source_enabled, selected_vector_id, color_hex, opacity "
                        "FROM camera_overlay_config"),
            (std::vector<std::string>{"1|0|NULL|#0000FF|0.5"}));
  exec(pool_, "DELETE FROM camera_overlay_config");
  // The model in memory still holds #0000FF at 0.5 from the call above, yet the new row gets
  // #FF0000 and 1.0. The missing columns are filled from the defaults, not from the model.
  ASSERT_TRUE(call("set_overlay_sources_enabled", R"({"generatedEnabled":false,"vectorEnabled":false})").ok);
  EXPECT_EQ(rows(pool_, "SELECT generated_source_enabled, vector_source_enabled, selected_vector_id, color_hex, opacity "
                        "FROM camera_overlay_config"),
            (std::vector<std::string>{"0|0|NULL|#FF0000|1.0"}));
  EXPECT_FALSE(model_overlay().generated_source_enabled);
  EXPECT_EQ(reloaded().camera_overlay_state.generated_source_enabled, false);
}

TEST_F(CameraCommandsTest, AFailedOverlayWriteChangesNothingAndSendsNothing) {
  exec(pool_, "DROP TABLE camera_overlay_config");
  // Taken after the table is dropped but before any call, so the comparison below covers both
  // failing writers at once.
  const std::string before = overlay_json(model_overlay());
  EXPECT_EQ(rejection(call("set_overlay_sources_enabled", R"({"generatedEnabled":false,"vectorEnabled":true})"))
                .rfind("Could not access app database: ", 0),
            0u);
  EXPECT_EQ(rejection(call("set_overlay_color", R"({"colorHex":"#000000","opacity":0.1})")).rfind("Could not access app database: ", 0),
            0u);
  EXPECT_EQ(overlay_json(model_overlay()), before);
  EXPECT_TRUE(events(kOverlayEvent).empty());
}

TEST_F(CameraCommandsTest, TheVectorLibraryAddsSelectsUpdatesAndRemoves) {
  const Answer first = call("add_vector_overlay", R"({"name":"grid","vectorSrc":"<svg/>"})");
  ASSERT_TRUE(first.ok) << first.json;
  // The reply is the new entry's id as a bare JSON number, which the page can use in later calls.
  EXPECT_EQ(first.json, "1");
  EXPECT_EQ(model_overlay().selected_vector_id, 1);  // the first entry becomes the selection
  ASSERT_EQ(model_overlay().vectors.size(), 1u);
  EXPECT_TRUE(model_overlay().vectors[0].enabled);

  // An empty source is accepted; adding does not check that the text is a drawing.
  EXPECT_EQ(call("add_vector_overlay", R"({"name":"cross","vectorSrc":""})").json, "2");
  EXPECT_EQ(model_overlay().selected_vector_id, 1);  // unchanged while one is selected
  const Answer duplicate = call("add_vector_overlay", R"({"name":"grid","vectorSrc":"x"})");
  // The refusal comes from the unique name column, so the message is matched by the column it
  // names.
  EXPECT_NE(rejection(duplicate).find("camera_overlay_vector.name"), std::string::npos) << duplicate.json;
  // The id is 3 and not 4: the refused duplicate did not use one up.
  EXPECT_EQ(call("add_vector_overlay", R"({"name":"Grid","vectorSrc":"x"})").json, "3");  // names compare byte for byte
  EXPECT_EQ(model_overlay().vectors.size(), 3u);

  // Disabling the selected entry keeps it selected; renaming to its own name is fine.
  ASSERT_TRUE(call("update_vector_overlay", R"({"id":1,"name":"grid","vectorSrc":"<svg a/>","enabled":false})").ok);
  EXPECT_FALSE(model_overlay().vectors[0].enabled);
  EXPECT_EQ(model_overlay().selected_vector_id, 1);
  const std::size_t sent = events(kOverlayEvent).size();
  // An unknown id is not an error for updating or removing. Selecting differs: there it is
  // refused, as the next block shows.
  ASSERT_TRUE(call("update_vector_overlay", R"({"id":99,"name":"none","vectorSrc":"","enabled":true})").ok);
  ASSERT_TRUE(call("remove_vector_overlay", R"({"id":99})").ok);
  EXPECT_EQ(events(kOverlayEvent).size(), sent + 2);  // unchanged state announced again

  // Selecting: a disabled entry is accepted, an unknown id is not, null clears.
  ASSERT_TRUE(call("set_selected_vector", R"({"vectorId":2})").ok);
  EXPECT_EQ(rejection(call("set_selected_vector", R"({"vectorId":42})")),
            "Invalid argument provided to command: selected vector id does not exist");
  EXPECT_EQ(model_overlay().selected_vector_id, 2);
  ASSERT_TRUE(call("set_selected_vector", R"({"vectorId":null})").ok);
  EXPECT_EQ(model_overlay().selected_vector_id, std::nullopt);
  // Selects again first, as otherwise the absent key would have nothing to clear and the check
  // would prove nothing.
  ASSERT_TRUE(call("set_selected_vector", R"({"vectorId":1})").ok);
  ASSERT_TRUE(call("set_selected_vector", R"({})").ok);  // an absent key counts as null
  EXPECT_EQ(model_overlay().selected_vector_id, std::nullopt);
  EXPECT_EQ(reloaded().camera_overlay_state.selected_vector_id, std::nullopt);
  // Entry 1 must be selected for the two removals below to cover both an unselected and a selected
  // entry.
  ASSERT_TRUE(call("set_selected_vector", R"({"vectorId":1})").ok);

  // Removing another entry keeps the selection; removing the selected one clears it.
  ASSERT_TRUE(call("remove_vector_overlay", R"({"id":2})").ok);
  EXPECT_EQ(model_overlay().selected_vector_id, 1);
  ASSERT_TRUE(call("remove_vector_overlay", R"({"id":1})").ok);
  EXPECT_EQ(model_overlay().selected_vector_id, std::nullopt);
  // What is left is entry 3, named Grid.
  ASSERT_EQ(model_overlay().vectors.size(), 1u);

  // Ids are never given out again, even after the highest is removed.
  ASSERT_TRUE(call("remove_vector_overlay", R"({"id":3})").ok);
  // The table is empty at this point, so an id worked out as the highest present plus one would be
  // 1. Getting 4 shows that used ids are remembered beyond the rows.
  EXPECT_EQ(call("add_vector_overlay", R"({"name":"again","vectorSrc":"s"})").json, "4");
  EXPECT_EQ(last_overlay_event(), overlay_json(model_overlay()));
  EXPECT_EQ(reloaded().camera_overlay_state, model_overlay());
}

TEST_F(CameraCommandsTest, SourcesWithDeclarationsOrOverAMebibyteAreRefusedAndNothingIsStored) {
  // Ten levels of entities that each repeat the one before ten times: a few hundred bytes that an
  // XML parser would expand to 10^10 characters.
  std::string laughs = R"(<!DOCTYPE svg [<!ENTITY a0 "aaaaaaaaaa">)";
  // Level 1 is ten references to a0, hence 100 characters, and every further level multiplies by
  // ten. The last one, a9, stands for 10^10.
  for (int level = 1; level < 10; ++level) {
    std::string repeated;
    for (int i = 0; i < 10; ++i) repeated += "&a" + std::to_string(level - 1) + ";";
    laughs += "<!ENTITY a" + std::to_string(level) + " \"" + repeated + "\">";
  }
  laughs += R"(]><svg xmlns="http://www.w3.org/2000/svg"><text>&a9;</text></svg>)";
  const std::string declared = wire::Json(laughs).dump();
  // This and the next source show that the search for declarations ignores letter case.
  const std::string lower_case = wire::Json(R"(<!doctype svg><svg/>)").dump();
  // The declaration sits inside an XML comment, where a parser would skip it. It is refused all
  // the same, because the rule looks at the text and not at the parsed document.
  const std::string entity_only = wire::Json(R"(<svg><!-- <!EnTiTy x "y"> --></svg>)").dump();
  // Spaces need no JSON escapes, so the decoded source has exactly the limit's number of bytes.
  // The pair puts the boundary between the limit, accepted, and one byte more, refused.
  const std::string at_limit = wire::Json(std::string(model::kMaxVectorSourceBytes, ' ')).dump();
  const std::string over_limit = wire::Json(std::string(model::kMaxVectorSourceBytes + 1, ' ')).dump();
  const std::string kDeclares =
      "Invalid argument provided to command: vector source declares a document type or entities";
  const std::string kTooLarge = "Invalid argument provided to command: vector source is larger than 1 MiB";

  // The argument is already JSON text with its quotes, so it is joined in as it is.
  const auto add = [&](const std::string& src) {
    return call("add_vector_overlay", (R"({"name":"v","vectorSrc":)" + src + "}").c_str());
  };
  EXPECT_EQ(rejection(add(declared)), kDeclares);
  EXPECT_EQ(rejection(add(lower_case)), kDeclares);
  EXPECT_EQ(rejection(add(entity_only)), kDeclares);
  EXPECT_EQ(rejection(add(over_limit)), kTooLarge);
  EXPECT_TRUE(events(kOverlayEvent).empty());
  EXPECT_EQ(rows(pool_, "SELECT count(*) FROM camera_overlay_vector"), (std::vector<std::string>{"0"}));

  // The first stored entry gets id 1, which the update helper below relies on.
  ASSERT_TRUE(add(at_limit).ok);
  const auto update = [&](const std::string& src) {
    return call("update_vector_overlay", (R"({"id":1,"name":"v","enabled":true,"vectorSrc":)" + src + "}").c_str());
  };
  EXPECT_EQ(rejection(update(declared)), kDeclares);
  EXPECT_EQ(rejection(update(over_limit)), kTooLarge);
  // The length is still that of the accepted source, so neither refused update replaced it.
  // Updating follows the same two rules as adding.
  EXPECT_EQ(rows(pool_, "SELECT length(vector_src) FROM camera_overlay_vector"),
            (std::vector<std::string>{std::to_string(model::kMaxVectorSourceBytes)}));
}

TEST_F(CameraCommandsTest, TheLibraryAsAWholeStaysWithinItsCap) {
  constexpr std::size_t kCap = model::kMaxVectorLibraryBytes;
  constexpr std::size_t kDrawing = model::kMaxVectorSourceBytes;
  const std::string kTooLarge =
      "Invalid argument provided to command: vector overlays together would be larger than 2 MiB";
  // The source is a run of plain letters that need no escaping, so source_bytes is exactly what
  // counts towards the cap.
  const auto entry = [](const std::string& name, std::size_t source_bytes) {
    return R"({"name":")" + name + R"(","vectorSrc":")" + std::string(source_bytes, 'x') + R"("})";
  };
  const auto update = [](int id, const std::string& name, std::size_t source_bytes) {
    return R"({"id":)" + std::to_string(id) + R"(,"name":")" + name + R"(","enabled":true,"vectorSrc":")" +
           std::string(source_bytes, 'x') + R"("})";
  };
  // SQLite's length() counts characters of text, which equals bytes here because names and sources
  // are ASCII.
  const auto stored_bytes = [&] {
    return rows(pool_, "SELECT sum(length(name) + length(vector_src)) FROM camera_overlay_vector");
  };

  // Names count with the sources: two drawings at the page's limit fill the library exactly.
  ASSERT_TRUE(call("add_vector_overlay", entry("a", kDrawing - 1).c_str()).ok);
  // The first entry takes 1 + (kDrawing - 1) bytes and this one 1 + (kCap - kDrawing - 1), which
  // adds up to kCap. Reaching the cap exactly is allowed.
  ASSERT_TRUE(call("add_vector_overlay", entry("b", kCap - kDrawing - 1).c_str()).ok);
  EXPECT_EQ(stored_bytes(), (std::vector<std::string>{std::to_string(kCap)}));
  const std::size_t sent = events(kOverlayEvent).size();
  EXPECT_EQ(rejection(call("add_vector_overlay", entry("c", 0).c_str())), kTooLarge);  // a one-byte name
  // The source is empty and the name alone is as large as the cap, so leaving names out of the sum
  // would let this through.
  EXPECT_EQ(rejection(call("add_vector_overlay", entry(std::string(kCap, 'n'), 0).c_str())), kTooLarge);
  // The source keeps its size and the name grows from one byte to two, which puts the library one
  // byte over.
  EXPECT_EQ(rejection(call("update_vector_overlay", update(2, "bb", kCap - kDrawing - 1).c_str())), kTooLarge);
  EXPECT_EQ(events(kOverlayEvent).size(), sent);
  EXPECT_EQ(model_overlay().vectors.size(), 2u);
  EXPECT_EQ(stored_bytes(), (std::vector<std::string>{std::to_string(kCap)}));

  // Replacing an entry by one of its own size, shrinking one, or removing one is always possible.
  ASSERT_TRUE(call("update_vector_overlay", update(2, "B", kCap - kDrawing - 1).c_str()).ok);
  // Entry 1 shrinks to 11 bytes, which makes room for the next add: 11 + 1048576 + (1 + 1048556)
  // is 2097144, 8 bytes below the cap of 2097152.
  ASSERT_TRUE(call("update_vector_overlay", update(1, "a", 10).c_str()).ok);
  ASSERT_TRUE(call("add_vector_overlay", entry("c", kDrawing - 20).c_str()).ok);
  ASSERT_TRUE(call("remove_vector_overlay", R"({"id":3})").ok);
  // An id that no entry has changes nothing, however large what it sends.
  ASSERT_TRUE(call("update_vector_overlay", update(99, "none", kDrawing).c_str()).ok);
}

TEST_F(CameraCommandsTest, ALibraryStoredBeyondTheCapLoadsAndMayOnlyShrink) {
  const std::string kTooLarge =
      "Invalid argument provided to command: vector overlays together would be larger than 2 MiB";
  // Three drawings of 1 MiB, as an older version let them be stored.
  exec(pool_,
       "INSERT INTO camera_overlay_vector (name, vector_src, enabled) VALUES "
       "('a', replace(hex(zeroblob(524288)), '0', 'x'), 1), ('b', replace(hex(zeroblob(524288)), '0', 'x'), 1), "
       "('c', replace(hex(zeroblob(524288)), '0', 'x'), 1)");
  // Each hex(zeroblob(524288)) gives 1048576 characters, so with the names the library holds
  // 3145731 bytes. Loading does not apply the cap.
  ASSERT_EQ(reloaded().camera_overlay_state.vectors.size(), 3u);
  ASSERT_TRUE(call("remove_vector_overlay", R"({"id":99})").ok);  // brings the stored library into the model
  ASSERT_EQ(model_overlay().vectors.size(), 3u);
  ASSERT_EQ(model_overlay().vectors[0].vector_src.size(), model::kMaxVectorSourceBytes);

  // Growing it further is refused; shrinking it is not, though it stays beyond the cap.
  EXPECT_EQ(rejection(call("add_vector_overlay", R"({"name":"d","vectorSrc":""})")), kTooLarge);
  // Entry 1 falls to 2 bytes, which leaves 2 + 2 * 1048577 = 2097156. That is still 4 over the
  // cap, but less than before, and so it is accepted.
  ASSERT_TRUE(call("update_vector_overlay", R"({"id":1,"name":"aa","vectorSrc":"","enabled":true})").ok);
  EXPECT_EQ(model_overlay().vectors[0].vector_src, "");
  // One more byte in the name would make the library larger while it is over the cap, which is
  // refused however small the step.
  EXPECT_EQ(rejection(call("update_vector_overlay", R"({"id":1,"name":"aaa","vectorSrc":"","enabled":true})")),
            kTooLarge);
  // Removing entry 2 leaves 1048579 bytes. The library is under the cap again, so the add that
  // follows works as usual.
  ASSERT_TRUE(call("remove_vector_overlay", R"({"id":2})").ok);
  EXPECT_TRUE(call("add_vector_overlay", R"({"name":"d","vectorSrc":"<svg/>"})").ok);
}

TEST_F(CameraCommandsTest, AddingSelectsInTheSameTransactionAsTheInsert) {
  // A selection write that fails undoes the insert as well.
  exec(pool_, "CREATE TRIGGER refuse AFTER INSERT ON camera_overlay_config BEGIN SELECT RAISE(ABORT, 'no'); END;"
              "DELETE FROM camera_overlay_config;");
  // Since the config row was deleted, selecting the first entry has to insert one, and the trigger
  // aborts that. The entry itself was inserted without trouble, so the empty table below shows
  // that it was rolled back.
  EXPECT_EQ(rejection(call("add_vector_overlay", R"({"name":"grid","vectorSrc":"s"})")).rfind("Could not access app database: ", 0),
            0u);
  EXPECT_EQ(rows(pool_, "SELECT count(*) FROM camera_overlay_vector"), (std::vector<std::string>{"0"}));
  EXPECT_TRUE(model_overlay().vectors.empty());
  EXPECT_TRUE(events(kOverlayEvent).empty());
}

TEST_F(CameraCommandsTest, ARemovalThatFailsRollsBackBothChanges) {
  // The new entry becomes the selection, so removing it must also clear the selection in the
  // config row. The trigger is created afterwards because this add writes the selection too.
  ASSERT_TRUE(call("add_vector_overlay", R"({"name":"grid","vectorSrc":"s"})").ok);
  exec(pool_, "CREATE TRIGGER refuse BEFORE UPDATE ON camera_overlay_config BEGIN SELECT RAISE(ABORT, 'no'); END;");
  EXPECT_FALSE(call("remove_vector_overlay", R"({"id":1})").ok);
  // The entry is back although the abort hit the config update and not the delete. The model keeps
  // both the entry and the selection, in step with the database.
  EXPECT_EQ(rows(pool_, "SELECT count(*) FROM camera_overlay_vector"), (std::vector<std::string>{"1"}));
  EXPECT_EQ(model_overlay().selected_vector_id, 1);
  EXPECT_EQ(model_overlay().vectors.size(), 1u);
}

}  // namespace
}  // namespace tabulon::commands
