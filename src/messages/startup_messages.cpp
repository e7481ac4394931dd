/*
 * Turns start-up steps and failures into JSON for the splash page, and failures into log text. Two
 * tables, indexed by enum value, supply both the JSON tags and the variant names of the type
 * descriptions. A StartupFailure takes one of two routes: application_init_error_from reduces it
 * to a kind and one message for the page, while fmt_startup_error builds a longer sentence for the
 * log.
 */
#include "messages/startup_messages.h"

#include <array>
#include <cstddef>

#include "messages/module_paths.h"

namespace tabulon::messages {
namespace {

using namespace wire::types;

struct StatusEntry {
  std::string_view variant;
  std::string_view json;
};
// The rows must follow the declaration order of SplashScreenStatus, since entry() indexes by the
// enum's value: InitModel is 2 and picks "initModel". A new enumerator needs a row here, because
// the lookup has no bounds check.
constexpr std::array<StatusEntry, 4> kStatuses = {{
    {"Empty", "empty"},
    {"InitDatabase", "initDatabase"},
    {"InitModel", "initModel"},
    {"Launching", "launching"},
}};

const StatusEntry& entry(SplashScreenStatus status) { return kStatuses[static_cast<std::size_t>(status)]; }

struct KindEntry {
  std::string_view variant;
  std::string_view json;
  // Joins the context and the source in the page's message.
  std::string_view message_separator;
};
// Same order rule as kStatuses, here for StartupErrorKind. The json column must stay the
// camel-case form of the variant column, because the description publishes only the variant name
// and the rule.
constexpr std::array<KindEntry, 3> kKinds = {{
    {"FrameworkRuntime", "frameworkRuntime", ". "},
    {"Io", "io", ". "},
    {"Db", "db", ", "},
}};

const KindEntry& entry(StartupErrorKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

// The tag names the JSON key that holds the variant, so it must equal the key the matching
// write_json writes.
std::vector<Attribute> tagged_camel_case(std::string_view tag) {
  std::vector<Attribute> attributes = camel_case_rule();
  attributes.push_back({AttributeRole::TagKey, std::string(tag)});
  return attributes;
}

}  // namespace

// With context "open" and source "locked", a Db failure gives "open, locked" and an Io failure
// "open. locked".
ApplicationInitError application_init_error_from(const StartupFailure& failure) {
  std::string message = failure.context;
  message += entry(failure.kind).message_separator;
  message += failure.source;
  return {failure.kind, std::move(message)};
}

std::string serialize_application_init_error(const ApplicationInitError& error) {
  return wire::to_json(error);
}

// Appends without clearing `sink`, so text already there stays in front. The switch adds only the
// opening phrase; context and source follow for every kind.
void fmt_startup_error(std::string& sink, const StartupFailure& failure) {
  switch (failure.kind) {
    case StartupErrorKind::FrameworkRuntime:
      sink += "an error occurred with the ";
      sink += kFrameworkName;
      sink += " runtime during initialization: ";
      break;
    case StartupErrorKind::Io:
      sink += "an error occurred with file IO during initialization: ";
      break;
    case StartupErrorKind::Db:
      sink += "an error occurred with the database during initialization: ";
      break;
  }
  // The log text joins with ". " for every kind, the database one included.
  sink += failure.context;
  sink += ". ";
  sink += failure.source;
}

std::string display_text(const StartupFailure& failure) {
  std::string text;
  fmt_startup_error(text, failure);
  return text;
}

EmitResult emit_splash_screen_status(const AppHandle& app, SplashScreenStatus status) {
  return emit_event(app, status);
}

void write_json(wire::JsonWriter& w, SplashScreenStatus status) {
  // Written as an object with one key, not as a bare string, to match the "status" tag in the
  // description.
  w.begin_object().key("status").string(entry(status).json).end_object();
}

void write_json(wire::JsonWriter& w, const ApplicationInitError& error) {
  w.begin_object();
  w.key("type").string(entry(error.kind).json);
  w.key("message").string(error.message);
  w.end_object();
}

TypeExpr describe(TypeCollection& collection, wire::Tag<SplashScreenStatus>) {
  const TypeId id = collection.register_type(kMessagesModulePath, "SplashScreenStatus", [](TypeCollection&) {
    NamedType type;
    type.shape = NamedType::Shape::Enumeration;
    for (const StatusEntry& status : kStatuses) type.variants.push_back(unit_variant(std::string(status.variant)));
    type.attributes = tagged_camel_case("status");
    return type;
  });
  return TypeExpr::named_type(id);
}

TypeExpr describe(TypeCollection& collection, wire::Tag<ApplicationInitError>) {
  const TypeId id = collection.register_type(kMessagesModulePath, "ApplicationInitError", [](TypeCollection&) {
    NamedType type;
    type.shape = NamedType::Shape::Enumeration;
    // Every kind gets the same single field, so the page can read `message` without first looking
    // at `type`.
    for (const KindEntry& kind : kKinds) {
      Variant variant;
      variant.name = std::string(kind.variant);
      variant.kind = Variant::Kind::Named;
      variant.fields.push_back(field("message", TypeExpr::of(Primitive::String)));
      type.variants.push_back(std::move(variant));
    }
    type.attributes = tagged_camel_case("type");
    return type;
  });
  return TypeExpr::named_type(id);
}

}  // namespace tabulon::messages
