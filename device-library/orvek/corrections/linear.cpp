#include "orvek/corrections/linear.h"

#include <string_view>

#include "wire/record.h"

namespace orvek::corrections::linear {
namespace {

constexpr std::string_view kStructName = "LinearAxisConfiguration";

// The scale factor is a plain number; the lengths are millimetres on the wire.
constexpr auto kFields = wire::record::fields(
    wire::record::field<wire::record::LengthMm>("offset", &LinearAxisConfiguration::offset),
    wire::record::field<wire::record::LengthMm>("datum_preset", &LinearAxisConfiguration::datum_preset),
    wire::record::field("scale", &LinearAxisConfiguration::scale),
    wire::record::field<wire::record::OptionalLengthMm>("angle_gage_pivot_distance",
                                                        &LinearAxisConfiguration::angle_gage_pivot_distance));

}  // namespace

// The finiteness test is made on the product, so a length that overflows when scaled is null.
void write_json(wire::JsonWriter& w, const LinearAxisConfiguration& config) {
  wire::record::write(w, config, kFields);
}

wire::ReadResult<LinearAxisConfiguration> read_json(const wire::Json& value,
                                                    wire::Tag<LinearAxisConfiguration>) {
  return wire::record::read<LinearAxisConfiguration>(value, kStructName, kFields);
}

wire::types::TypeExpr describe(wire::types::TypeCollection& collection,
                               wire::Tag<LinearAxisConfiguration>) {
  return wire::record::describe_record(collection, kLinearModulePath, kStructName, kFields);
}

}  // namespace orvek::corrections::linear
