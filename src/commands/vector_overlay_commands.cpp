/*
 * Each command first checks its input against the overlay state in memory, then writes to the
 * database, and only after a successful write touches that state and announces it. The checks
 * therefore rely on memory matching the tables when a command starts, which the reload after an
 * add, update or removal keeps true. An error before the commit leaves the state in memory as it
 * was. Adding and removing change two tables, so each runs in a transaction whose block ends
 * before the reload goes to the pool again.
 */
#include "commands/vector_overlay_commands.h"

#include <sqlite3.h>

#include <algorithm>

#include "application_db/camera_overlay_store.h"
#include "application_db/run_statement.h"
#include "commands/overlay_commands.h"
#include "model/camera_overlay/vector_source.h"

namespace tabulon::commands {
namespace {

using application_db::ApplicationDbError;
using application_db::Statement;

// No id is bound: SQLite assigns one, and add_vector_overlay reads it back as the last rowid, so
// the id column has to be the table's rowid.
constexpr std::string_view kInsert = "insert into camera_overlay_vector (name, vector_src, enabled) values (?, ?, 1)";
constexpr std::string_view kUpdate = "update camera_overlay_vector set name = ?, vector_src = ?, enabled = ? where id = ?";
constexpr std::string_view kDelete = "delete from camera_overlay_vector where id = ?";
// The second condition makes this a no-op unless the removed entry is the selected one: removing
// entry 5 while entry 3 is selected matches no row and keeps 3.
constexpr std::string_view kClearSelection =
    "update camera_overlay_config set selected_vector_id = null where key = 1 and selected_vector_id = ?";

CommandError database(ApplicationDbError error) { return CommandError::database(std::move(error)); }
CommandError database(application_db::SqliteError error) {
  return CommandError::database(ApplicationDbError::query(std::move(error)));
}

// A source no page should be sent; any page may call these commands, so the page's own checks are
// not enough.
std::optional<CommandError> vector_source_refusal(std::string_view source) {
  // A value that matches none of these cases falls through to the last return and counts as
  // accepted, so a new kind of fault needs its own case here.
  switch (model::check_vector_source(source)) {
    case model::VectorSourceFault::None: return std::nullopt;
    case model::VectorSourceFault::TooLarge:
      return CommandError::invalid_argument("vector source is larger than 1 MiB");
    case model::VectorSourceFault::Declaration:
      return CommandError::invalid_argument("vector source declares a document type or entities");
  }
  return std::nullopt;
}

// An entry that would make the library larger than every overlay event may carry.
std::optional<CommandError> library_size_refusal(const model::Model& model, std::optional<std::int64_t> replaced,
                                                 std::string_view name, std::string_view source) {
  // The message below spells out 2 MiB (2 << 20 = 2097152 bytes), so changing the constant stops
  // the build until the text is changed with it.
  static_assert(model::kMaxVectorLibraryBytes == std::size_t{2} << 20, "the refusal names the cap");
  // An add passes no replaced id, an update passes the id of the entry it overwrites.
  if (!model::vector_library_would_overflow(model.camera_overlay_state.vectors, replaced, name, source)) {
    return std::nullopt;
  }
  return CommandError::invalid_argument("vector overlays together would be larger than 2 MiB");
}

// Replaces the model's whole overlay state with what the tables hold now, then announces it.
BodyResult<Unit, CommandError> reload_and_announce(CommandContext& context) {
  // This runs after the write has been committed, so an error from here on does not mean the write
  // was undone. When loading fails, the state in memory stays the old one and nothing is
  // announced.
  auto loaded = application_db::load_camera_overlay_config(context.model->db_pool);
  if (!loaded) return base::unexpected(database(std::move(loaded).error()));
  context.model->camera_overlay_state = std::move(*loaded);
  return announce_overlay_state(context);
}

}  // namespace

BodyResult<std::int64_t, CommandError> add_vector_overlay(CommandContext& context, std::string name,
                                                          std::string vector_src) {
  if (auto refused = vector_source_refusal(vector_src)) return base::unexpected(std::move(*refused));
  model::Model& model = *context.model;
  if (auto refused = library_size_refusal(model, std::nullopt, name, vector_src)) {
    return base::unexpected(std::move(*refused));
  }
  std::int64_t id = 0;
  {
    // The connection is declared before the transaction, so on each return the transaction is
    // destroyed first, while its connection still exists.
    auto connection = model.db_pool->acquire();
    if (!connection) return base::unexpected(database(std::move(connection).error()));
    auto transaction = application_db::Transaction::begin(**connection);
    if (!transaction) return base::unexpected(database(std::move(transaction).error()));
    auto inserted = application_db::execute(**connection, kInsert, [&](Statement& s) {
      s.bind(1, std::string_view(name)).bind(2, std::string_view(vector_src));
    });
    if (!inserted) return base::unexpected(database(std::move(inserted).error()));
    // SQLite keeps the last rowid per connection, so it must be read from the connection that ran
    // the insert and before any other insert on it.
    id = sqlite3_last_insert_rowid((*connection)->handle());
    // Adding to a library with no selection saves the new id as the selection; if entry 3 is
    // already selected, it stays selected. The save uses the same connection, so it is committed
    // together with the insert or not at all.
    if (!model.camera_overlay_state.selected_vector_id) {
      auto selected = application_db::save_camera_overlay_config(**connection, id);
      if (!selected) return base::unexpected(database(std::move(selected).error()));
    }
    auto committed = transaction->commit();
    if (!committed) return base::unexpected(database(std::move(committed).error()));
  }
  auto announced = reload_and_announce(context);
  if (!announced) return base::unexpected(std::move(announced).error());
  return id;
}

// One statement does the whole write, so no explicit transaction is opened. The selection is not
// touched: disabling the selected entry leaves it selected.
BodyResult<Unit, CommandError> update_vector_overlay(CommandContext& context, std::int64_t id, std::string name,
                                                     std::string vector_src, bool enabled) {
  if (auto refused = vector_source_refusal(vector_src)) return base::unexpected(std::move(*refused));
  if (auto refused = library_size_refusal(*context.model, id, name, vector_src)) {
    return base::unexpected(std::move(*refused));
  }
  // The bind positions count from 1 and follow the question marks in kUpdate, which puts the id
  // last, at 4. Reordering the columns there means renumbering here.
  auto updated = application_db::execute(context.model->db_pool, kUpdate, [&](Statement& s) {
    s.bind(1, std::string_view(name)).bind(2, std::string_view(vector_src)).bind(3, std::int64_t{enabled ? 1 : 0}).bind(4, id);
  });
  if (!updated) return base::unexpected(database(std::move(updated).error()));
  return reload_and_announce(context);
}

BodyResult<Unit, CommandError> remove_vector_overlay(CommandContext& context, std::int64_t id) {
  {
    auto connection = context.model->db_pool->acquire();
    if (!connection) return base::unexpected(database(std::move(connection).error()));
    auto transaction = application_db::Transaction::begin(**connection);
    if (!transaction) return base::unexpected(database(std::move(transaction).error()));
    // Deleting the entry and clearing the selection share a transaction, so a failure between them
    // cannot commit a selection that names a deleted entry.
    auto removed = application_db::execute(**connection, kDelete, [&](Statement& s) { s.bind(1, id); });
    if (!removed) return base::unexpected(database(std::move(removed).error()));
    auto cleared = application_db::execute(**connection, kClearSelection, [&](Statement& s) { s.bind(1, id); });
    if (!cleared) return base::unexpected(database(std::move(cleared).error()));
    auto committed = transaction->commit();
    if (!committed) return base::unexpected(database(std::move(committed).error()));
  }
  return reload_and_announce(context);
}

// No id means clearing the selection and skips the lookup. A given id is looked up in the list in
// memory, not in the table.
BodyResult<Unit, CommandError> set_selected_vector(CommandContext& context, std::optional<std::int64_t> vector_id) {
  model::Model& model = *context.model;
  if (vector_id) {
    const auto& vectors = model.camera_overlay_state.vectors;
    const bool known = std::any_of(vectors.begin(), vectors.end(), [&](const auto& v) { return v.id == *vector_id; });
    if (!known) return base::unexpected(CommandError::invalid_argument("selected vector id does not exist"));
  }
  auto saved = application_db::save_camera_overlay_config(model.db_pool, vector_id);
  if (!saved) return base::unexpected(database(std::move(saved).error()));
  // Set only once the save has succeeded, so memory never holds a selection the database refused.
  // The entries themselves did not change, which is why no reload is needed.
  model.camera_overlay_state.selected_vector_id = vector_id;
  return announce_overlay_state(context);
}

}  // namespace tabulon::commands
