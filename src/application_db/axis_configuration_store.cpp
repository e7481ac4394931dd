/*
 * Loads and saves the linear correction of one axis, converting at this boundary: callers work in
 * metres, the table holds millimetres, and the scale passes through unchanged. Reading keeps a
 * missing row apart from a failed query. Saving through the pool acquires a connection and hands
 * over to the overload that does the conversion and the write.
 */
#include "application_db/axis_configuration_store.h"

#include "wire/json_writer.h"

namespace tabulon::application_db {

base::Expected<std::optional<LinearAxisConfiguration>, ApplicationDbError> read_axis_configuration(
    const DbPool& pool, std::uint8_t axis) {
  std::optional<LinearAxisConfiguration> configuration;
  auto done = run_statement(
      pool, "select offset, datum_preset, scale\n\t\t\t\t\tfrom axis_configurations\n\t\t\t\t\twhere axis = ?",
      [&](Statement& s) { s.bind(1, static_cast<std::int64_t>(axis)); },
      [&](RowReader& row) {
        // Starts from the type's defaults, so a field that the query does not select keeps its
        // default value.
        LinearAxisConfiguration read;
        // A stored 12.5 becomes 0.0125 here, and saving multiplies it back to 12.5.
        read.offset = row.f64(0) * wire::kMillimetresToMetres;
        read.datum_preset = row.f64(1) * wire::kMillimetresToMetres;
        read.scale = row.f64(2);
        configuration = read;
        return false;
      });
  // An axis without a row is no error: the row callback does not run and the empty optional is
  // returned as success.
  if (!done) return base::unexpected(std::move(done).error());
  return configuration;
}

DbResult save_axis_configuration(const DbPool& pool, std::uint8_t axis, LinearAxisConfiguration configuration) {
  auto connection = pool->acquire();
  if (!connection) return query_failure(std::move(connection).error());
  return save_axis_configuration(**connection, axis, configuration);
}

DbResult save_axis_configuration(Connection& connection, std::uint8_t axis, LinearAxisConfiguration configuration) {
  const double offset_mm = configuration.offset * wire::kMetresToMillimetres;
  const double datum_preset_mm = configuration.datum_preset * wire::kMetresToMillimetres;
  // The row is replaced as a whole, so all of its values are bound each time.
  return execute(connection,
                 "insert or replace into axis_configurations (axis, offset, datum_preset, scale)\n"
                 "            values (?, ?, ?, ?)",
                 [&](Statement& s) {
                   s.bind(1, static_cast<std::int64_t>(axis))
                       .bind(2, offset_mm)
                       .bind(3, datum_preset_mm)
                       .bind(4, configuration.scale);
                 });
}

}  // namespace tabulon::application_db
