#include "typescript_bindings.h"

#include <algorithm>
#include <array>
#include <set>

#include "wire/json_writer.h"

namespace tabulon::bindings {
namespace {

using wire::types::Attribute;
using wire::types::AttributeRole;
using wire::types::Field;
using wire::types::NamedType;
using wire::types::Primitive;
using wire::types::TypeCollection;
using wire::types::TypeExpr;
using wire::types::TypeId;
using wire::types::Variant;

// Names the generated module declares itself; a described type may not take them.
constexpr std::array<std::string_view, 6> kModuleNames = {"Channel",    "CommandRejections", "EventEnvelope",
                                                          "EventHandler", "UnlistenFn",     "eventBinding"};

constexpr std::array<std::string_view, 45> kReservedWords = {
    "arguments", "await",   "break",     "case",      "catch",   "class",  "const",  "continue",
    "debugger",  "default", "delete",    "do",        "else",    "enum",   "eval",   "export",
    "extends",   "false",   "finally",   "for",       "function", "if",    "implements", "import",
    "in",        "instanceof", "interface", "let",    "new",     "null",   "package", "private",
    "protected", "public",  "return",    "static",    "super",   "switch", "this",   "throw",
    "true",      "try",     "typeof",    "var",       "void"};

bool is_reserved(std::string_view name) {
  return std::find(kReservedWords.begin(), kReservedWords.end(), name) != kReservedWords.end();
}

bool is_identifier(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

std::string string_literal(std::string_view text) {
  std::string out;
  wire::append_json_string(out, text);
  return out;
}

// An object key as TypeScript accepts it: bare when it is an identifier, quoted otherwise.
std::string property_key(std::string_view name) {
  return is_identifier(name) ? std::string(name) : string_literal(name);
}

bool skipped(const Field& field) { return wire::types::has_attribute(field.attributes, AttributeRole::SkipOnWrite); }

// A rendered type expression; unions need parentheses inside an array.
struct Rendered {
  std::string text;
  bool is_union = false;
};

class Renderer {
 public:
  explicit Renderer(const TypeCollection& types) : types_(types) {}

  const std::optional<std::string>& error() const { return error_; }

  bool is_channel(const NamedType& t) const {
    return t.module_path == messages::kChannelModulePath && t.name == messages::kChannelTypeName;
  }
  bool is_result(const NamedType& t) const {
    return t.module_path == messages::kResultModulePath && t.name == messages::kResultTypeName;
  }

  // The named type a reference points to, or nullptr (and an error) when it does not resolve.
  const NamedType* resolve(const TypeExpr& expr) {
    if (expr.kind != TypeExpr::Kind::Named) return nullptr;
    if (expr.named >= types_.size()) {
      fail("a reference points outside the type collection");
      return nullptr;
    }
    const NamedType& t = types_.at(expr.named);
    if (t.placeholder) {
      fail("type " + t.module_path + "::" + t.name + " was never finished");
      return nullptr;
    }
    return &t;
  }

  Rendered expr(const TypeExpr& e) {
    switch (e.kind) {
      case TypeExpr::Kind::Primitive:
        return {primitive(e.primitive)};
      case TypeExpr::Kind::Optional:
        return {only_arg(e).text + " | null", true};
      case TypeExpr::Kind::List: {
        const Rendered inner = only_arg(e);
        return {inner.is_union ? "(" + inner.text + ")[]" : inner.text + "[]"};
      }
      case TypeExpr::Kind::Pair: {
        const std::string inner = only_arg(e).text;
        return {"[" + inner + ", " + inner + "]"};
      }
      case TypeExpr::Kind::Generic:
        return {e.generic};
      case TypeExpr::Kind::Named: {
        const NamedType* t = resolve(e);
        if (!t) return {"never"};
        if (e.args.size() != t->generics.size()) {
          fail("type " + t->name + " takes " + std::to_string(t->generics.size()) + " arguments, given " +
               std::to_string(e.args.size()));
        }
        std::string text = t->name;
        if (!e.args.empty()) {
          text += "<";
          for (std::size_t i = 0; i < e.args.size(); ++i) {
            if (i > 0) text += ", ";
            text += expr(e.args[i]).text;
          }
          text += ">";
        }
        return {text};
      }
    }
    return {"never"};
  }

  // `export type Name<…> = …;`, or nothing for the types the bridge runtime supplies.
  std::string declaration(const NamedType& t) {
    if (is_channel(t)) return {};
    std::string out = "export type " + t.name;
    if (!t.generics.empty()) {
      out += "<";
      for (std::size_t i = 0; i < t.generics.size(); ++i) out += (i > 0 ? ", " : "") + t.generics[i];
      out += ">";
    }
    out += " =";
    switch (t.shape) {
      case NamedType::Shape::Record:
        out += " " + record_body(t);
        break;
      case NamedType::Shape::Wrapper:
        if (t.fields.size() != 1) {
          fail("wrapper " + t.name + " must hold exactly one field");
          return {};
        }
        out += " " + expr(t.fields.front().type).text;
        break;
      case NamedType::Shape::Enumeration:
        out += enumeration_body(t);
        break;
    }
    return out + ";\n";
  }

 private:
  void fail(std::string message) {
    if (!error_) error_ = std::move(message);
  }

  Rendered only_arg(const TypeExpr& e) {
    if (e.args.size() != 1) {
      fail("an optional, list or pair type needs exactly one element type");
      return {"never"};
    }
    return expr(e.args.front());
  }

  static std::string primitive(Primitive p) {
    switch (p) {
      case Primitive::Bool:
        return "boolean";
      case Primitive::String:
        return "string";
      case Primitive::Unit:
        return "null";
      case Primitive::U8:
      case Primitive::U16:
      case Primitive::U32:
      case Primitive::U64:
      case Primitive::Usize:
      case Primitive::I8:
      case Primitive::I16:
      case Primitive::I32:
      case Primitive::I64:
      case Primitive::F32:
      case Primitive::F64:
        return "number";
    }
    return "never";
  }

  // Whether a container or variant renames its members to camel case (the writing rule).
  bool renames(const std::vector<Attribute>& attributes, const std::string& owner) {
    const std::optional<std::string> rule = wire::types::attribute(attributes, AttributeRole::RenameAllOnWrite);
    if (!rule) return false;
    if (*rule != "camelCase") fail("unknown rename rule \"" + *rule + "\" on " + owner);
    return true;
  }

  // A declared record, one field per line.
  std::string record_body(const NamedType& t) {
    const bool camel = renames(t.attributes, t.name);
    std::string out = "{\n";
    for (const Field& f : t.fields) {
      if (skipped(f)) continue;
      const std::string name = camel ? wire::types::camel_case(f.name) : f.name;
      out += "  " + property_key(name) + ": " + expr(f.type).text + ";\n";
    }
    return out + "}";
  }

  // `{ a: A; b: B }`, starting with `leading` members (a tag) when given.
  std::string object_body(const std::vector<Field>& fields, bool camel, const std::string& leading) {
    std::string out = "{";
    bool first = true;
    if (!leading.empty()) {
      out += " " + leading;
      first = false;
    }
    for (const Field& f : fields) {
      if (skipped(f)) continue;
      const std::string name = camel ? wire::types::camel_case(f.name) : f.name;
      out += first ? " " : "; ";
      out += property_key(name) + ": " + expr(f.type).text;
      first = false;
    }
    return out + (first ? "}" : " }");
  }

  std::string enumeration_body(const NamedType& t) {
    if (t.variants.empty()) return " never";
    const bool camel = renames(t.attributes, t.name);
    const std::optional<std::string> tag = wire::types::attribute(t.attributes, AttributeRole::TagKey);
    std::string out;
    for (const Variant& v : t.variants) {
      const std::string name = camel ? wire::types::camel_case(v.name) : v.name;
      out += "\n  | " + (tag ? tagged_variant(t, v, *tag, name) : external_variant(t, v, name));
    }
    return out;
  }

  // Internally tagged: the tag key first, then the variant's own fields.
  std::string tagged_variant(const NamedType& t, const Variant& v, const std::string& tag, const std::string& name) {
    const std::string tag_member = property_key(tag) + ": " + string_literal(name);
    switch (v.kind) {
      case Variant::Kind::Unit:
        return "{ " + tag_member + " }";
      case Variant::Kind::Named:
        return object_body(v.fields, renames(v.attributes, t.name + "::" + v.name), tag_member);
      case Variant::Kind::Unnamed:
        if (v.fields.size() != 1) {
          fail("tagged variant " + t.name + "::" + v.name + " can hold only one unnamed field");
          return "never";
        }
        return "({ " + tag_member + " } & " + expr(v.fields.front().type).text + ")";
    }
    return "never";
  }

  // Externally tagged: a unit variant is its name, any other an object under its name.
  std::string external_variant(const NamedType& t, const Variant& v, const std::string& name) {
    switch (v.kind) {
      case Variant::Kind::Unit:
        return string_literal(name);
      case Variant::Kind::Named:
        return "{ " + property_key(name) + ": " +
               object_body(v.fields, renames(v.attributes, t.name + "::" + v.name), "") + " }";
      case Variant::Kind::Unnamed: {
        std::string inner;
        if (v.fields.size() == 1) {
          inner = expr(v.fields.front().type).text;
        } else {
          inner = "[";
          for (std::size_t i = 0; i < v.fields.size(); ++i) {
            inner += (i > 0 ? ", " : "") + expr(v.fields[i].type).text;
          }
          inner += "]";
        }
        return "{ " + property_key(name) + ": " + inner + " }";
      }
    }
    return "never";
  }

  const TypeCollection& types_;
  std::optional<std::string> error_;
};

struct CommandSignature {
  std::string resolves;                // the promise's value type
  std::optional<std::string> rejects;  // the error value's type; none when the command cannot fail
};

CommandSignature command_signature(Renderer& renderer, const std::optional<TypeExpr>& result) {
  if (!result) return {"void", std::nullopt};
  if (const NamedType* t = renderer.resolve(*result); t && renderer.is_result(*t) && result->args.size() == 2) {
    return {renderer.expr(result->args[0]).text, renderer.expr(result->args[1]).text};
  }
  return {renderer.expr(*result).text, std::nullopt};
}

std::string command_entry(Renderer& renderer, const commands::CommandDescription& command,
                          const CommandSignature& signature) {
  std::string params;
  std::string object;
  for (const commands::CommandArgument& argument : command.arguments) {
    const std::string key = wire::types::camel_case(argument.name);
    const std::string param = is_reserved(key) ? key + "_" : key;
    if (!params.empty()) params += ", ";
    params += param + ": " + renderer.expr(argument.type).text;
    if (!object.empty()) object += ", ";
    object += param == key ? key : key + ": " + param;
  }
  std::string out = "  /** Invokes `" + command.name + "`";
  if (signature.rejects) out += "; rejects with the error value (" + *signature.rejects + ")";
  out += ". */\n";
  out += "  " + wire::types::camel_case(command.name) + "(" + params + "): Promise<" + signature.resolves + "> {\n";
  out += "    return invoke<" + signature.resolves + ">(" + string_literal(command.name) + ", " +
         (object.empty() ? "{}" : "{ " + object + " }") + ");\n";
  out += "  },\n";
  return out;
}

// The first name that occurs twice, if any.
std::optional<std::string> first_duplicate(const std::vector<std::string>& names) {
  std::set<std::string> seen;
  for (const std::string& name : names) {
    if (!seen.insert(name).second) return name;
  }
  return std::nullopt;
}

constexpr std::string_view kHeader =
    "// Generated by bindings_generator from the back end's type descriptions. Do not edit: rebuild.\n";

constexpr std::string_view kEventHelpers =
    "/** A delivered event as the page's handler receives it. */\n"
    "export type EventEnvelope<T> = { event: string; id: number; payload: T };\n"
    "export type EventHandler<T> = (event: EventEnvelope<T>) => void;\n"
    "export type UnlistenFn = () => void;\n"
    "\n"
    "function eventBinding<T>(name: string) {\n"
    "  return {\n"
    "    listen: (handler: EventHandler<T>): Promise<UnlistenFn> => listen<T>(name, handler),\n"
    "    once: (handler: EventHandler<T>): Promise<UnlistenFn> => once<T>(name, handler),\n"
    "    emit: (payload: T): Promise<void> => emit(name, payload),\n"
    "  };\n"
    "}\n";

}  // namespace

base::Expected<std::string, std::string> render_typescript_bindings(
    const TypeCollection& types, const std::vector<commands::CommandDescription>& commands,
    const std::vector<messages::EventDescription>& events) {
  Renderer renderer(types);

  std::vector<std::string> type_names;
  for (const NamedType& t : types.all()) {
    if (renderer.is_channel(t)) continue;
    if (std::find(kModuleNames.begin(), kModuleNames.end(), t.name) != kModuleNames.end()) {
      return base::unexpected("type " + t.module_path + "::" + t.name + " takes a name the bindings use");
    }
    type_names.push_back(t.name);
  }
  if (auto twice = first_duplicate(type_names)) {
    return base::unexpected("two described types are named " + *twice);
  }

  std::vector<std::string> command_names;
  std::string command_table = "export const commands = {\n";
  // The error values as a type the pages can name, beside the documentation of each command.
  std::string rejection_table =
      "/** What each command's promise rejects with: its error value (never: the command cannot fail). */\n"
      "export type CommandRejections = {\n";
  bool uses_channel = false;
  for (const commands::CommandDescription& command : commands) {
    command_names.push_back(wire::types::camel_case(command.name));
    const CommandSignature signature = command_signature(renderer, command.result);
    command_table += command_entry(renderer, command, signature);
    rejection_table += "  " + command_names.back() + ": " + signature.rejects.value_or("never") + ";\n";
    for (const commands::CommandArgument& argument : command.arguments) {
      const NamedType* t = renderer.resolve(argument.type);
      uses_channel = uses_channel || (t && renderer.is_channel(*t));
    }
  }
  command_table += "};\n";
  rejection_table += "};\n";
  if (auto twice = first_duplicate(command_names)) return base::unexpected("two commands are bound as " + *twice);

  std::vector<std::string> event_keys;
  std::string event_table = "export const events = {\n";
  std::string state_events =
      "\n/** The state events: each payload is the whole current state of something, so the same payload again\n"
      " * changes nothing and a newer one makes an older one stale. */\n"
      "export const stateEvents: ReadonlySet<keyof typeof events> = new Set<keyof typeof events>([\n";
  for (const messages::EventDescription& event : events) {
    const NamedType* payload = renderer.resolve(TypeExpr::named_type(event.payload.description));
    if (!payload) break;
    const std::string key = wire::types::camel_case(payload->name);
    event_keys.push_back(key);
    event_table += "  " + key + ": eventBinding<" + payload->name + ">(" + string_literal(event.name) + "),\n";
    if (event.state) state_events += "  " + string_literal(key) + ",\n";
  }
  event_table += "};\n" + state_events + "]);\n";
  if (auto twice = first_duplicate(event_keys)) return base::unexpected("two events are bound as " + *twice);

  std::string declarations;
  for (const NamedType& t : types.all()) declarations += renderer.declaration(t);
  if (renderer.error()) return base::unexpected(*renderer.error());

  std::vector<std::string> imports;
  if (!commands.empty()) imports.emplace_back("invoke");
  if (!events.empty()) imports.insert(imports.end(), {"listen", "once", "emit"});
  if (uses_channel) imports.emplace_back("Channel");

  std::string out(kHeader);
  if (!imports.empty()) {
    out += "import {";
    for (std::size_t i = 0; i < imports.size(); ++i) out += (i > 0 ? ", " : " ") + imports[i];
    out += " } from " + string_literal(kBridgeModule) + ";\n";
  }
  out += "\n" + command_table;
  if (!commands.empty()) out += "\n" + rejection_table;
  if (!events.empty()) out += "\n" + std::string(kEventHelpers);
  out += "\n" + event_table;
  out += "\n" + declarations;
  return out;
}

}  // namespace tabulon::bindings
