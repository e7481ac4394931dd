/*
 * Holds the expected command table as short texts and compares it with what
 * collect_command_types() describes. The collector fills a TypeCollection with named types and
 * returns a description per command, whose types refer to collection entries by id. render()
 * therefore needs both the type and the collection to produce a text such as "Vec<DevicePort>".
 * The first test compares names, arguments, results and their order; the second looks at the
 * collection itself and at what a repeated run does to it.
 */
#include "commands/command_table.h"

#include <gtest/gtest.h>

#include "commands/command_description.h"

namespace tabulon::commands {
namespace {

using wire::types::Primitive;
using wire::types::TypeCollection;
using wire::types::TypeExpr;

// A short text of a type description: "u32", "Option<i64>", "Vec<DevicePort>", "Result<unit, string>".
std::string render(const TypeExpr& type, const TypeCollection& collection) {
  // Recurses into type arguments, so nested types come out whole, as in
  // "Channel<Vec<DevicePort>>". A kind or primitive without a case of its own gives a fallback
  // word that occurs in no row of kTable, so using one in a command shows up as a failed
  // comparison.
  switch (type.kind) {
    case TypeExpr::Kind::Primitive:
      switch (type.primitive) {
        case Primitive::Bool: return "bool";
        case Primitive::U32: return "u32";
        case Primitive::Usize: return "usize";
        case Primitive::I64: return "i64";
        case Primitive::F32: return "f32";
        case Primitive::F64: return "f64";
        case Primitive::String: return "string";
        case Primitive::Unit: return "unit";
        default: return "other primitive";
      }
    // at() throws when an optional or a list was described without its inner type, where plain
    // indexing would read past the end.
    case TypeExpr::Kind::Optional: return "Option<" + render(type.args.at(0), collection) + ">";
    case TypeExpr::Kind::List: return "Vec<" + render(type.args.at(0), collection) + ">";
    case TypeExpr::Kind::Named: {
      // The type holds only an id, which has meaning only in the collection that the description
      // was collected into.
      std::string text = collection.at(type.named).name;
      // The first argument is preceded by "<" and later ones by ", ", so two arguments give
      // "Name<A, B>". The closing bracket is added after the loop, and only if there was an
      // argument to open one.
      for (std::size_t i = 0; i < type.args.size(); ++i) {
        text += (i == 0 ? "<" : ", ") + render(type.args[i], collection);
      }
      return type.args.empty() ? text : text + ">";
    }
    default: return "other";
  }
}

struct Expected {
  const char* name;
  std::vector<std::string> arguments;  // "key: type", in declaration order
  // "none" stands for a command whose description has no result type at all, as in the "quit" row;
  // that differs from a result of unit.
  const char* result;
};

const char* const kUnitText = "Result<unit, string>";
const char* const kUnitUnit = "Result<unit, unit>";

// Rows are compared by index, so order counts: two swapped commands fail at both positions, and an
// added or removed one fails the size check before a row is looked at.
const std::vector<Expected> kTable = {
    {"splashscreen_ready", {}, "Result<unit, ApplicationInitError>"},
    {"request_all_state", {}, kUnitText},
    {"quit", {}, "none"},
    {"poll_available_ports", {"onRefresh: Channel<Vec<DevicePort>>", "onError: Channel<string>"}, kUnitText},
    {"stop_task", {"id: u32"}, kUnitUnit},
    {"set_enable_user_management", {"enabled: bool"}, kUnitUnit},
    {"set_enable_x_only_operation", {"enabled: bool"}, kUnitText},
    {"set_enable_nonlinear_correction", {"enabled: bool"}, kUnitText},
    {"set_enable_skew_correction", {"enabled: bool"}, kUnitText},
    {"disconnect", {}, kUnitText},
    {"connect", {"comPort: string"}, kUnitText},
    {"set_x_linear_axis_correction", {"config: LinearAxisConfiguration"}, kUnitText},
    {"set_y_linear_axis_correction", {"config: LinearAxisConfiguration"}, kUnitText},
    {"init_nonlinear_configuration", {"referenceDistance: f64", "xRange: f64", "yRange: f64"}, kUnitText},
    {"set_nonlinear_planar_reference_pos", {"x: usize", "y: usize"}, kUnitText},
    {"unset_nonlinear_planar_reference_pos", {"x: usize", "y: usize"}, kUnitText},
    {"datum_x", {}, kUnitText},
    {"datum_y", {}, kUnitText},
    {"autoconfigure_hardware", {}, kUnitText},
    {"set_units", {"units: Units"}, kUnitText},
    {"export_gage_calibration", {}, kUnitText},
    {"import_gage_calibration", {}, kUnitText},
    {"add_user", {"username: string", "password: string", "role: UserRole"}, kUnitText},
    {"remove_user", {"username: string"}, kUnitText},
    {"user_authenticate", {"username: string", "password: string"}, "Result<UserLoginResult, string>"},
    {"user_logout", {}, kUnitText},
    {"add_point", {"finishCompoundMeasure: bool"}, kUnitText},
    {"rename_measurement", {"uuid: string", "name: string"}, kUnitText},
    {"record_measurements_to_csv", {}, "Result<Option<string>, string>"},
    {"reset_free_roam", {}, kUnitText},
    {"unsaved_measurement_count", {}, "Result<u32, string>"},
    {"set_skew_origin", {"setX: bool", "setY: bool"}, kUnitText},
    {"set_skew_point", {"setX: bool", "setY: bool"}, kUnitText},
    {"start_measure_point", {}, kUnitText},
    {"start_measure_line", {}, kUnitText},
    {"start_measure_line_straightness", {}, kUnitText},
    {"start_measure_arc_length", {}, kUnitText},
    {"list_cameras", {}, "Result<Vec<CameraDescriptor>, string>"},
    {"set_camera_index", {"cameraIndex: Option<u32>"}, kUnitText},
    {"set_generated_overlay_settings", {"settings: CameraOverlayGeneratedSettings"}, kUnitText},
    {"set_overlay_sources_enabled", {"generatedEnabled: bool", "vectorEnabled: bool"}, kUnitText},
    {"set_overlay_color", {"colorHex: string", "opacity: f32"}, kUnitText},
    {"set_selected_vector", {"vectorId: Option<i64>"}, kUnitText},
    {"add_vector_overlay", {"name: string", "vectorSrc: string"}, "Result<i64, string>"},
    {"update_vector_overlay", {"id: i64", "name: string", "vectorSrc: string", "enabled: bool"}, kUnitText},
    {"remove_vector_overlay", {"id: i64"}, kUnitText},
};

TEST(CommandTable, DescribesEveryCommandInTableOrder) {
  TypeCollection collection;
  const std::vector<CommandDescription> described = collect_command_types(collection);
  // This has to stop the test, because the loop below indexes both lists with one counter and
  // would run past the end of a shorter one.
  ASSERT_EQ(described.size(), kTable.size());
  for (std::size_t i = 0; i < kTable.size(); ++i) {
    const Expected& expected = kTable[i];
    const CommandDescription& actual = described[i];
    EXPECT_EQ(actual.name, expected.name) << "position " << i;
    std::vector<std::string> arguments;
    for (const CommandArgument& argument : actual.arguments) {
      // Declared in snake_case; the page sends the camelCase key.
      EXPECT_EQ(argument.name.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << argument.name;
      // Brings the description into the notation of kTable: "com_port" with a string type becomes
      // "comPort: string".
      arguments.push_back(wire::types::camel_case(argument.name) + ": " + render(argument.type, collection));
    }
    EXPECT_EQ(arguments, expected.arguments) << expected.name;
    // The result is optional and may be dereferenced only when set.
    EXPECT_EQ(actual.result ? render(*actual.result, collection) : "none", expected.result) << expected.name;
  }
}

TEST(CommandTable, EntersEachNamedTypeOnceUnderItsModulePath) {
  TypeCollection collection;
  collect_command_types(collection);
  // Taken after the first run, as the reference for the last check of this test.
  const std::size_t entered = collection.size();
  // SerialBaudRate and CameraOverlayGeneratedLineMode appear in no row of kTable, so they show
  // that types not named directly by a command are entered too.
  const std::pair<const char*, const char*> named[] = {
      {"orvek_hardware::messages", "DevicePort"},
      {"orvek_hardware::devices", "SerialBaudRate"},
      {"orvek_hardware::corrections::linear", "LinearAxisConfiguration"},
      {"tabulon_lib::model", "Units"},
      {"tabulon_lib::model", "UserRole"},
      {"tabulon_lib::commands", "UserLoginResult"},
      {"tabulon_lib::messages", "CameraDescriptor"},
      {"tabulon_lib::model::camara_overlay", "CameraOverlayGeneratedSettings"},
      {"tabulon_lib::model::camara_overlay", "CameraOverlayGeneratedLineMode"},
      {"tabulon_lib::messages", "ApplicationInitError"},
  };
  for (const auto& [module_path, name] : named) {
    const std::optional<wire::types::TypeId> id = collection.find(module_path, name);
    // Stops here when the type is missing, since the next line dereferences the id.
    ASSERT_TRUE(id) << module_path << "::" << name;
    EXPECT_FALSE(collection.at(*id).placeholder) << name;
  }
  // The loop covers the listed types only; equal counts extend the check to whatever else was
  // entered, so no entry is left referred to but undescribed.
  EXPECT_EQ(collection.described_count(), collection.size());
  // A second run refers to the same entries and describes nothing again.
  collect_command_types(collection);
  EXPECT_EQ(collection.size(), entered);
}

}  // namespace
}  // namespace tabulon::commands
