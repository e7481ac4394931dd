#include "orvek/corrections/linear.h"

#include <cmath>
#include <string>

namespace orvek::corrections::linear {
namespace {

constexpr std::string_view kStructName = "LinearAxisConfiguration";
constexpr std::size_t kFieldCount = 4;

// A finite value as a number, anything else as null.
void write_finite_or_null(wire::JsonWriter& w, double value) {
  if (std::isfinite(value)) {
    w.f64(value);
  } else {
    w.null();
  }
}

wire::ReadResult<std::optional<double>> read_pivot_distance(const wire::Json& value) {
  return wire::read_optional<double>(value, wire::read_length_mm);
}

// The object form: members are visited in the parsed object's (ascending byte) order, so the first
// wrongly typed member in that order is the one reported; missing fields are reported afterwards.
wire::ReadResult<LinearAxisConfiguration> read_object(const wire::Json& object) {
  std::optional<double> offset;
  std::optional<double> datum_preset;
  std::optional<double> scale;
  std::optional<double> pivot;
  for (auto it = object.begin(); it != object.end(); ++it) {
    const std::string& key = it.key();
    if (key == "offset" || key == "datumPreset") {
      wire::ReadResult<double> metres = wire::read_length_mm(it.value());
      if (!metres) return wire::unexpected(std::move(metres).error());
      (key == "offset" ? offset : datum_preset) = *metres;
    } else if (key == "scale") {
      wire::ReadResult<double> factor = wire::read_f64(it.value());
      if (!factor) return wire::unexpected(std::move(factor).error());
      scale = *factor;
    } else if (key == "angleGagePivotDistance") {
      wire::ReadResult<std::optional<double>> distance = read_pivot_distance(it.value());
      if (!distance) return wire::unexpected(std::move(distance).error());
      pivot = *distance;
    }
  }
  if (!offset) return wire::unexpected(wire::missing_field("offset"));
  if (!datum_preset) return wire::unexpected(wire::missing_field("datumPreset"));
  if (!scale) return wire::unexpected(wire::missing_field("scale"));
  return LinearAxisConfiguration{*offset, *datum_preset, *scale, pivot};
}

// The array form: the four fields in declared order, each read as it comes.
wire::ReadResult<LinearAxisConfiguration> read_array(const wire::StructFields& fields) {
  LinearAxisConfiguration config;
  double* lengths[] = {&config.offset, &config.datum_preset};
  for (std::size_t index = 0; index < 2; ++index) {
    wire::ReadResult<const wire::Json*> element = fields.get(index, "");
    if (!element) return wire::unexpected(std::move(element).error());
    wire::ReadResult<double> metres = wire::read_length_mm(**element);
    if (!metres) return wire::unexpected(std::move(metres).error());
    *lengths[index] = *metres;
  }
  wire::ReadResult<const wire::Json*> scale = fields.get(2, "");
  if (!scale) return wire::unexpected(std::move(scale).error());
  wire::ReadResult<double> factor = wire::read_f64(**scale);
  if (!factor) return wire::unexpected(std::move(factor).error());
  config.scale = *factor;
  wire::ReadResult<const wire::Json*> pivot = fields.get(3, "");
  if (!pivot) return wire::unexpected(std::move(pivot).error());
  wire::ReadResult<std::optional<double>> distance = read_pivot_distance(**pivot);
  if (!distance) return wire::unexpected(std::move(distance).error());
  config.angle_gage_pivot_distance = *distance;
  if (auto done = fields.finish(); !done) return wire::unexpected(std::move(done).error());
  return config;
}

}  // namespace

void write_json(wire::JsonWriter& w, const LinearAxisConfiguration& config) {
  w.begin_object();
  // The finiteness test is made on the product, so a length that overflows when scaled is null.
  w.key("offset");
  write_finite_or_null(w, config.offset * wire::kMetresToMillimetres);
  w.key("datumPreset");
  write_finite_or_null(w, config.datum_preset * wire::kMetresToMillimetres);
  w.key("scale");
  write_finite_or_null(w, config.scale);
  w.key("angleGagePivotDistance");
  if (config.angle_gage_pivot_distance) {
    write_finite_or_null(w, *config.angle_gage_pivot_distance * wire::kMetresToMillimetres);
  } else {
    w.null();
  }
  w.end_object();
}

wire::ReadResult<LinearAxisConfiguration> read_json(const wire::Json& value,
                                                    wire::Tag<LinearAxisConfiguration>) {
  wire::ReadResult<wire::StructFields> fields = wire::StructFields::open(value, kStructName, kFieldCount);
  if (!fields) return wire::unexpected(std::move(fields).error());
  if (fields->is_array()) return read_array(*fields);
  return read_object(value);
}

wire::types::TypeExpr describe(wire::types::TypeCollection& collection,
                               wire::Tag<LinearAxisConfiguration>) {
  using namespace wire::types;
  const TypeId id = collection.register_type(kLinearModulePath, kStructName, [](TypeCollection&) {
    NamedType type;
    type.shape = NamedType::Shape::Record;
    type.fields = {{"offset", TypeExpr::of(Primitive::F64), {}},
                   {"datum_preset", TypeExpr::of(Primitive::F64), {}},
                   {"scale", TypeExpr::of(Primitive::F64), {}},
                   {"angle_gage_pivot_distance", TypeExpr::optional(TypeExpr::of(Primitive::F64)), {}}};
    type.attributes = {{AttributeRole::RenameAllOnWrite, "camelCase"},
                       {AttributeRole::RenameAllOnRead, "camelCase"}};
    return type;
  });
  return TypeExpr::named_type(id);
}

}  // namespace orvek::corrections::linear
