/*
 * Checks how start-up progress and start-up failures become text for the page and for the log. A
 * failure is built by the factory for its kind from a context and an error text. From there it
 * goes one of two ways: converted to an ApplicationInitError and serialised as JSON, or formatted
 * as a sentence for the log. The two routes join their texts separately, and the results differ
 * for database failures. The last test checks that the descriptions given for these types agree
 * with the JSON.
 */
#include "messages/startup_messages.h"

#include <gtest/gtest.h>

namespace {

using tabulon::messages::ApplicationInitError;
using tabulon::messages::SplashScreenStatus;
using tabulon::messages::StartupErrorKind;
using tabulon::messages::StartupFailure;
namespace types = wire::types;

// The state name sits inside an object under the "status" key, although no state carries further
// data.
TEST(SplashScreenStatus, IsAnObjectTaggedByStatus) {
  const std::pair<SplashScreenStatus, const char*> cases[] = {
      {SplashScreenStatus::Empty, R"({"status":"empty"})"},
      {SplashScreenStatus::InitDatabase, R"({"status":"initDatabase"})"},
      {SplashScreenStatus::InitModel, R"({"status":"initModel"})"},
      {SplashScreenStatus::Launching, R"({"status":"launching"})"},
  };
  for (const auto& [status, json] : cases) EXPECT_EQ(wire::to_json(status), json);
}

TEST(ApplicationInitError, IsBuiltFromTheFailureOfTheSameKind) {
  struct Case {
    StartupFailure failure;
    const char* json;
  };
  // The io case uses the delimiter j because its text contains a closing parenthesis followed by a
  // quote, which would end a plain raw string early.
  const Case cases[] = {
      {StartupFailure::framework_runtime("Base data path must be resolved on startup", "no home folder"),
       R"({"type":"frameworkRuntime","message":"Base data path must be resolved on startup. no home folder"})"},
      {StartupFailure::io("Failed to create data directory", "Permission denied (os error 13)"),
       R"j({"type":"io","message":"Failed to create data directory. Permission denied (os error 13)"})j"},
      // The page's message joins a database failure with a comma, unlike the log text.
      {StartupFailure::db("C", "E"), R"({"type":"db","message":"C, E"})"},
  };
  for (const Case& c : cases) {
    const ApplicationInitError error = tabulon::messages::application_init_error_from(c.failure);
    EXPECT_EQ(error.kind, c.failure.kind);
    EXPECT_EQ(tabulon::messages::serialize_application_init_error(error), c.json);
  }
}

TEST(ApplicationInitError, EscapesItsMessage) {
  // Holds a quote, a backslash and a line break, three characters that JSON does not allow
  // unescaped within a string.
  const ApplicationInitError error{StartupErrorKind::Io, "cannot open \"C:\\data\"\n"};
  EXPECT_EQ(tabulon::messages::serialize_application_init_error(error),
            R"({"type":"io","message":"cannot open \"C:\\data\"\n"})");
  // What the command layer hands back must be one JSON object a page can parse.
  const wire::Json parsed = wire::Json::parse(tabulon::messages::serialize_application_init_error(error));
  // Parsing must give back the original characters, which shows that the text was escaped once and
  // not twice.
  EXPECT_EQ(parsed.at("message"), "cannot open \"C:\\data\"\n");
}

// Here all three kinds join with a full stop, so a database failure reads "C. E" in the log but
// "C, E" on the page.
TEST(StartupFailure, DisplayTextNamesTheKindAndJoinsWithAFullStop) {
  const std::pair<StartupFailure, const char*> cases[] = {
      {StartupFailure::framework_runtime("C", "E"),
       "an error occurred with the GTK runtime during initialization: C. E"},
      {StartupFailure::io("C", "E"), "an error occurred with file IO during initialization: C. E"},
      {StartupFailure::db("C", "E"), "an error occurred with the database during initialization: C. E"},
  };
  for (const auto& [failure, text] : cases) EXPECT_EQ(tabulon::messages::display_text(failure), text);
}

TEST(StartupFailure, FormatsIntoAnExistingLogLine) {
  std::string line = "Model failed to initialize! ";
  // Appends to the line and keeps what is already there, so the caller can put its own prefix
  // first.
  tabulon::messages::fmt_startup_error(line, StartupFailure::db("C", "E"));
  EXPECT_EQ(line, "Model failed to initialize! an error occurred with the database during initialization: C. E");
}

TEST(StartupMessages, DescribeTaggedCamelCaseEnumerations) {
  types::TypeCollection collection;
  const auto status = describe(collection, wire::Tag<SplashScreenStatus>{});
  const auto error = describe(collection, wire::Tag<ApplicationInitError>{});

  const types::NamedType& s = collection.at(status.named);
  EXPECT_EQ(s.module_path, "tabulon_lib::messages");
  EXPECT_EQ(s.name, "SplashScreenStatus");
  EXPECT_EQ(s.shape, types::NamedType::Shape::Enumeration);
  // The tag key must be the one the writer uses: "status" here and "type" for the error below.
  // With another key, pages would look for the state in the wrong member.
  EXPECT_EQ(types::attribute(s.attributes, types::AttributeRole::TagKey), "status");
  EXPECT_EQ(types::attribute(s.attributes, types::AttributeRole::RenameAllOnWrite), "camelCase");
  EXPECT_EQ(types::attribute(s.attributes, types::AttributeRole::RenameAllOnRead), "camelCase");
  // Fatal on a mismatch, because the next line indexes the variants.
  ASSERT_EQ(s.variants.size(), 4u);
  EXPECT_EQ(s.variants[1].name, "InitDatabase");
  for (const types::Variant& v : s.variants) EXPECT_EQ(v.kind, types::Variant::Kind::Unit);

  const types::NamedType& e = collection.at(error.named);
  EXPECT_EQ(e.module_path, "tabulon_lib::messages");
  EXPECT_EQ(types::attribute(e.attributes, types::AttributeRole::TagKey), "type");
  EXPECT_EQ(types::attribute(e.attributes, types::AttributeRole::RenameAllOnWrite), "camelCase");
  ASSERT_EQ(e.variants.size(), 3u);
  const char* names[] = {"FrameworkRuntime", "Io", "Db"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(e.variants[i].name, names[i]);
    ASSERT_EQ(e.variants[i].fields.size(), 1u);
    EXPECT_EQ(e.variants[i].fields[0].name, "message");
    // The variants have no rename of their own; their wire names come from the rule on the whole
    // enumeration, which turns FrameworkRuntime into frameworkRuntime.
    EXPECT_TRUE(e.variants[i].attributes.empty());
  }
}

}  // namespace
