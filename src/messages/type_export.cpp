/*
 * Builds the type expressions for results, channels and event payloads, entering the named types
 * into a TypeCollection that the caller passes in. Result and Channel each have one generic entry;
 * a concrete use is that entry's id with type arguments, so Result<unit, String> adds no
 * definition of its own. No state is kept here, so an expression holding an id belongs with the
 * collection that issued it.
 */
#include "messages/type_export.h"

#include "messages/startup_messages.h"
#include "wire/codec.h"

namespace tabulon::messages {

using wire::types::NamedType;
using wire::types::Primitive;
using wire::types::TypeCollection;
using wire::types::TypeExpr;
using wire::types::TypeId;
using wire::types::Variant;

namespace {

// The payload is one field with an empty name, which marks it as positional, as in Ok(T).
Variant unnamed_variant(std::string name, TypeExpr type) {
  Variant v;
  v.name = std::move(name);
  v.kind = Variant::Kind::Unnamed;
  v.fields.push_back({"", std::move(type), {}});
  return v;
}

}  // namespace

TypeExpr text_type() { return TypeExpr::of(Primitive::String); }
TypeExpr list_type(TypeExpr element) { return TypeExpr::list(std::move(element)); }
TypeExpr unit_type() { return TypeExpr::of(Primitive::Unit); }

TypeId result_type(TypeCollection& collection) {
  return collection.register_type(kResultModulePath, kResultTypeName, [](TypeCollection&) {
    NamedType t;
    t.shape = NamedType::Shape::Enumeration;
    // The order matters: result_of passes its arguments as {ok, err}, so T has to come first.
    t.generics = {"T", "E"};
    t.variants = {unnamed_variant("Ok", TypeExpr::generic_param("T")),
                  unnamed_variant("Err", TypeExpr::generic_param("E"))};
    return t;
  });
}

TypeExpr result_of(TypeCollection& collection, TypeExpr ok, TypeExpr err) {
  const TypeId result = result_type(collection);
  return TypeExpr::named_type(result, {std::move(ok), std::move(err)});
}

TypeExpr result_string_type(TypeCollection& collection) {
  return result_of(collection, unit_type(), text_type());
}

TypeExpr result_application_init_error_type(TypeCollection& collection) {
  using wire::describe;
  // The unqualified call lets argument-dependent lookup consider overloads declared beside
  // ApplicationInitError as well as those from wire.
  TypeExpr error = describe(collection, wire::Tag<ApplicationInitError>{});
  return result_of(collection, unit_type(), std::move(error));
}

TypeExpr channel_of(TypeCollection& collection, TypeExpr message) {
  const TypeId channel = collection.register_type(kChannelModulePath, kChannelTypeName, [](TypeCollection&) {
    NamedType t;
    t.shape = NamedType::Shape::Wrapper;
    t.generics = {"T"};
    // On the wire the channel is its id text; the message type only types the page's handler.
    t.fields.push_back({"", TypeExpr::generic_param("T"), {}});
    return t;
  });
  return TypeExpr::named_type(channel, {std::move(message)});
}

std::vector<EventDescription> collect_event_types(const EventList& events, TypeCollection& collection) {
  std::vector<EventDescription> out;
  out.reserve(events.bindings().size());
  for (const EventBinding& binding : events.bindings()) {
    // The payload callback gets the shared collection and may add types to it, while the name is
    // copied into the description.
    out.push_back({binding.name, binding.payload_type_id(collection), binding.kind == EventKind::State});
  }
  return out;
}

}  // namespace tabulon::messages
