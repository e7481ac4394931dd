/*
 * Converts a line speed between its enum value, its bits-per-second figure and its two texts.
 * These conversions go through one table indexed by the enum's number, so the rows must stay in
 * the enum's order: swapping two rows would change both speed and texts of those variants. The
 * type description is built from the same names.
 */
#include "orvek/devices/serial_baud_rate.h"

namespace orvek::devices {
namespace {

struct BaudEntry {
  std::uint32_t bits;
  std::string_view json;
  std::string_view name;
};

// Indexed by the variant's number.
constexpr std::array<BaudEntry, 7> kBaudTable = {{
    {1200, "b1200", "B1200"},
    {2400, "b2400", "B2400"},
    {9600, "b9600", "B9600"},
    {19200, "b19200", "B19200"},
    {38400, "b38400", "B38400"},
    {57600, "b57600", "B57600"},
    {115200, "b115200", "B115200"},
}};

// The index is not checked, so the rate must be one of the declared variants, 0 to 6.
const BaudEntry& entry(SerialBaudRate rate) { return kBaudTable[static_cast<std::size_t>(rate)]; }

}  // namespace

std::uint32_t bits_per_second(SerialBaudRate rate) { return entry(rate).bits; }

std::optional<SerialBaudRate> serial_baud_rate_from_bits(std::uint32_t bits) {
  for (SerialBaudRate rate : kAllSerialBaudRates) {
    // Only an exact figure counts: 9600 gives B9600, while 4800 gives nullopt and not the nearest
    // speed.
    if (entry(rate).bits == bits) return rate;
  }
  return std::nullopt;
}

std::string_view json_text(SerialBaudRate rate) { return entry(rate).json; }
std::string_view variant_name(SerialBaudRate rate) { return entry(rate).name; }

void append_debug(std::string& out, SerialBaudRate rate) { out += variant_name(rate); }

std::string debug_text(SerialBaudRate rate) { return std::string(variant_name(rate)); }

void write_json(wire::JsonWriter& w, SerialBaudRate rate) { w.string(json_text(rate)); }

wire::types::TypeExpr describe(wire::types::TypeCollection& collection, wire::Tag<SerialBaudRate>) {
  using namespace wire::types;
  const TypeId id = collection.register_type(kDevicesModulePath, "SerialBaudRate", [](TypeCollection&) {
    NamedType type;
    type.shape = NamedType::Shape::Enumeration;
    for (SerialBaudRate rate : kAllSerialBaudRates) {
      Variant variant;
      variant.name = std::string(variant_name(rate));
      variant.kind = Variant::Kind::Unit;
      type.variants.push_back(std::move(variant));
    }
    // The JSON texts are the variant names with the first letter lowered, B9600 to b9600. The
    // description lists the variant names and leaves the lowering to these attributes, so a JSON
    // text outside that pattern would disagree with it.
    type.attributes = {{AttributeRole::RenameAllOnWrite, "camelCase"},
                       {AttributeRole::RenameAllOnRead, "camelCase"}};
    return type;
  });
  return TypeExpr::named_type(id);
}

}  // namespace orvek::devices
