// The schema a database ends with, how older databases are brought up to it, and what the
// migrator refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "application_db/camera_overlay_store.h"
#include "application_db/fresh_database.h"
#include "application_db/migrator.h"
#include "application_db/nonlinear_calibration_store.h"
#include "application_db/user_store.h"
#include "db_fixture.h"
#include "model/model.h"

namespace tabulon::application_db {
namespace {

using testing::exec;
using testing::open_at_migration;
using testing::open_migrated;
using testing::rows;
using tabulon::testing::TempDir;

// Must equal the length of application_migrations(), which RecordsEveryMigrationOnceInVersionOrder
// checks; the upgrade test uses it to stop a database at each count from 0 to 14. Raise it when a
// migration is added. The positions 6, 10 and 14 passed to open_at_migration count from the start
// of the list, so appending a migration leaves them meaning the same, while inserting or
// reordering one would not.
constexpr std::size_t kMigrationCount = 15;

// One line per column ("table.column TYPE notnull=1 default=… pk=1") and per named index.
std::vector<std::string> schema(const DbPool& pool) {
  std::vector<std::string> lines;
  // Ordering by name makes the result independent of the order in which tables were created, so a
  // database upgraded step by step can be compared with a fresh one. SQLite's own sqlite_sequence
  // is listed too, since it has a row in sqlite_master.
  for (const std::string& table :
       rows(pool, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
    // Ordering by cid makes the position of a column part of the comparison. The coalesce is
    // needed because joining a NULL default with || would turn the whole line into NULL, and
    // notnull is quoted because it is also an SQLite keyword. pk is the 1-based place in the
    // primary key, 0 outside it: the two key columns of nonlinear_planer_calibration show 1 and 2.
    for (const std::string& column : rows(pool, "SELECT name || ' ' || type || ' notnull=' || \"notnull\" || "
                                                "' default=' || coalesce(dflt_value, '-') || ' pk=' || pk "
                                                "FROM pragma_table_info('" + table + "') ORDER BY cid")) {
      lines.push_back(table + "." + column);
    }
  }
  // The sql column is NULL for the indexes SQLite makes by itself for key and unique constraints,
  // such as the one behind the text key of users. Leaving them out keeps just the indexes a
  // migration created by name.
  for (const std::string& index : rows(pool, "SELECT tbl_name || ' ' || name FROM sqlite_master "
                                             "WHERE type = 'index' AND sql IS NOT NULL ORDER BY name")) {
    lines.push_back("index " + index);
  }
  return lines;
}

// The list is written out by hand on purpose: the upgrade test compares databases with each other,
// so this is the place that ties them to a fixed result. It covers columns and index names but no
// CHECK constraints and no uniqueness; RefusesRowsTheChecksForbid and the schema page test look at
// those.
TEST(FreshDatabase, HasExactlyTheFinalSchema) {
  TempDir dir;
  DbPool pool = open_migrated(dir / "persistence-1.db");
  const std::vector<std::string> expected = {
      "_schema_migrations.version BIGINT notnull=0 default=- pk=1",
      "_schema_migrations.description TEXT notnull=1 default=- pk=0",
      "_schema_migrations.installed_on TIMESTAMP notnull=1 default=CURRENT_TIMESTAMP pk=0",
      "_schema_migrations.success BOOLEAN notnull=1 default=- pk=0",
      "_schema_migrations.checksum BLOB notnull=1 default=- pk=0",
      "_schema_migrations.execution_time BIGINT notnull=1 default=- pk=0",
      "axis_configurations.axis INTEGER notnull=1 default=- pk=1",
      "axis_configurations.offset REAL notnull=1 default=- pk=0",
      "axis_configurations.datum_preset REAL notnull=1 default=- pk=0",
      "axis_configurations.scale REAL notnull=1 default=- pk=0",
      "camera_overlay_config.key INTEGER notnull=0 default=- pk=1",
      "camera_overlay_config.generated_source_enabled INTEGER notnull=1 default=- pk=0",
      "camera_overlay_config.vector_source_enabled INTEGER notnull=1 default=- pk=0",
      "camera_overlay_config.selected_vector_id INTEGER notnull=0 default=- pk=0",
      "camera_overlay_config.color_hex TEXT notnull=1 default=- pk=0",
      "camera_overlay_config.opacity REAL notnull=1 default=- pk=0",
      "camera_overlay_generated.key INTEGER notnull=0 default=- pk=1",
      "camera_overlay_generated.horizontal_enabled INTEGER notnull=1 default=- pk=0",
      "camera_overlay_generated.vertical_enabled INTEGER notnull=1 default=- pk=0",
      "camera_overlay_generated.circle_enabled INTEGER notnull=1 default=- pk=0",
      "camera_overlay_generated.horizontal_count INTEGER notnull=1 default=- pk=0",
      "camera_overlay_generated.vertical_count INTEGER notnull=1 default=- pk=0",
      "camera_overlay_generated.circle_radius_px INTEGER notnull=1 default=- pk=0",
      "camera_overlay_generated.line_mode TEXT notnull=1 default=- pk=0",
      "camera_overlay_generated.dotted_length INTEGER notnull=1 default=- pk=0",
      "camera_overlay_generated.dotted_gap INTEGER notnull=1 default=- pk=0",
      "camera_overlay_vector.id INTEGER notnull=0 default=- pk=1",
      "camera_overlay_vector.name TEXT notnull=1 default=- pk=0",
      "camera_overlay_vector.vector_src TEXT notnull=1 default=- pk=0",
      "camera_overlay_vector.enabled INTEGER notnull=1 default=- pk=0",
      "camera_source.key INTEGER notnull=1 default=- pk=1",
      "camera_source.camera_index INTEGER notnull=0 default=- pk=0",
      "device_port.key INTEGER notnull=1 default=- pk=1",
      "device_port.port TEXT notnull=1 default=- pk=0",
      "features.id INTEGER notnull=0 default=- pk=1",
      "features.name TEXT notnull=1 default=- pk=0",
      "features.enabled BOOLEAN notnull=1 default=0 pk=0",
      "nonlinear_planer_calibration.x_index INTEGER notnull=1 default=- pk=1",
      "nonlinear_planer_calibration.y_index INTEGER notnull=1 default=- pk=2",
      "nonlinear_planer_calibration.x_calibration_point REAL notnull=1 default=- pk=0",
      "nonlinear_planer_calibration.y_calibration_point REAL notnull=1 default=- pk=0",
      "nonlinear_planer_setup.key INTEGER notnull=1 default=- pk=1",
      "nonlinear_planer_setup.reference_distance REAL notnull=1 default=- pk=0",
      "nonlinear_planer_setup.measuring_range_x REAL notnull=1 default=- pk=0",
      "nonlinear_planer_setup.measuring_range_y REAL notnull=1 default=- pk=0",
      "sqlite_sequence.name  notnull=0 default=- pk=0",
      "sqlite_sequence.seq  notnull=0 default=- pk=0",
      "units.key INTEGER notnull=1 default=- pk=1",
      "units.units TEXT notnull=1 default=- pk=0",
      "units.precision INTEGER notnull=1 default=- pk=0",
      "users.username TEXT notnull=1 default=- pk=1",
      "users.password TEXT notnull=1 default=- pk=0",
      "users.role TEXT notnull=1 default='admin' pk=0",
      "vask_flow_part_definitions.id TEXT notnull=1 default=- pk=1",
      "vask_flow_part_definitions.width REAL notnull=1 default=- pk=0",
      "vask_flow_part_definitions.length REAL notnull=1 default=- pk=0",
      "vask_flow_part_definitions.measurements_in_width INTEGER notnull=1 default=- pk=0",
      "vask_flow_part_definitions.measurements_in_length INTEGER notnull=1 default=- pk=0",
      "vask_flow_part_definitions.material TEXT notnull=1 default=- pk=0",
      "index features idx_features_name",
  };
  EXPECT_EQ(schema(pool), expected);
}

// The statements of docs/schema.md, each ```sql block one, by the name of what it creates.
std::map<std::string, std::string> schema_page_statements() {
  std::ifstream page(TABULON_SCHEMA_PAGE);
  // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
  // With an unreadable page the map comes back empty, and the caller then reports each object of
  // the database as missing from it.
  EXPECT_TRUE(page.is_open()) << TABULON_SCHEMA_PAGE;
  std::stringstream text;
  text << page.rdbuf();
  const std::string all = text.str();
  // Group 1 is the statement without its last semicolon, because SQLite keeps the text in
  // sqlite_master without one. The class [^`] stops a match from running across a closing fence
  // into the next block, so a block that doesn't end in a semicolon and a line break is not picked
  // up.
  static const std::regex kBlock("```sql\n([^`]*?);\n```");
  // The optional UNIQUE sits in a non-capturing group, so the name is group 1 for tables, plain
  // indexes and unique indexes alike.
  static const std::regex kName("^CREATE (?:UNIQUE )?(?:TABLE|INDEX) (\\w+)");
  std::map<std::string, std::string> statements;
  // The iterator and its matches point into `all`, which therefore has to stay a named variable
  // for the whole loop. A default-constructed iterator marks the end.
  for (auto it = std::sregex_iterator(all.begin(), all.end(), kBlock); it != std::sregex_iterator(); ++it) {
    const std::string statement = (*it)[1];
    std::smatch name;
    if (!std::regex_search(statement, name, kName)) {
      ADD_FAILURE() << "a block that creates no table or index:\n" << statement;
      continue;
    }
    // emplace keeps the first text and returns false for a name already present, so a repeated
    // block is reported instead of quietly replacing the earlier one.
    EXPECT_TRUE(statements.emplace(name[1], statement).second) << name[1] << " is shown twice";
  }
  return statements;
}

// The page that shows the schema shows what a fresh database holds, statement for statement, as
// SQLite keeps it.
TEST(FreshDatabase, IsWhatTheSchemaPageShows) {
  TempDir dir;
  DbPool pool = open_migrated(dir / "persistence-1.db");
  // Both queries share this tail so that entry i of one belongs to entry i of the other. Tables
  // and indexes share one namespace in SQLite, so the order by name has no ties. sqlite_sequence
  // has a stored text as well, which means the page has to show it too.
  const std::string kept = "FROM sqlite_master WHERE sql IS NOT NULL ORDER BY name";
  const std::vector<std::string> names = rows(pool, "SELECT name " + kept);
  const std::vector<std::string> texts = rows(pool, "SELECT sql " + kept);
  // Fatal on a mismatch, since the loop below indexes both lists with the same i.
  ASSERT_EQ(names.size(), texts.size());
  std::map<std::string, std::string> in_database;
  for (std::size_t i = 0; i < names.size(); ++i) in_database.emplace(names[i], texts[i]);

  const std::map<std::string, std::string> on_page = schema_page_statements();
  // Two passes are needed: this one finds objects the page lacks or shows differently, the second
  // finds objects that exist on the page alone. The texts are compared character by character, so
  // a difference in spacing or line breaks counts as well.
  for (const auto& [name, sql] : in_database) {
    const auto shown = on_page.find(name);
    if (shown == on_page.end()) {
      ADD_FAILURE() << name << " is missing from docs/schema.md; SQLite keeps it as:\n" << sql;
    } else {
      EXPECT_EQ(shown->second, sql) << name;
    }
  }
  for (const auto& [name, sql] : on_page) {
    EXPECT_TRUE(in_database.count(name)) << "docs/schema.md shows " << name << ", which a fresh database has not";
  }
}

TEST(FreshDatabase, HoldsOnlyTheOverlaySeedRows) {
  TempDir dir;
  DbPool pool = open_migrated(dir / "persistence-1.db");
  // Read against the column order of the schema test: key 1, all three shapes enabled, one
  // horizontal and one vertical line, radius 40, solid, dotted length and gap 16. The
  // configuration row below has the generated source on, the vector source off, no selected
  // vector, red at full opacity.
  EXPECT_EQ(rows(pool, "SELECT * FROM camera_overlay_generated"),
            std::vector<std::string>{"1|1|1|1|1|1|40|solid|16|16"});
  EXPECT_EQ(rows(pool, "SELECT * FROM camera_overlay_config"), std::vector<std::string>{"1|1|0|NULL|#FF0000|1.0"});
  // The remaining tables apart from the migrator's own and sqlite_sequence. The list is kept by
  // hand, so a table added by a new migration has to be added here to be checked for stray rows.
  for (const char* table : {"axis_configurations", "device_port", "camera_source", "units", "nonlinear_planer_setup",
                            "nonlinear_planer_calibration", "users", "features", "camera_overlay_vector",
                            "vask_flow_part_definitions"}) {
    EXPECT_EQ(rows(pool, std::string("SELECT count(*) FROM ") + table), std::vector<std::string>{"0"}) << table;
  }
  // The first vector overlay added later gets id 1.
  exec(pool, "INSERT INTO camera_overlay_vector (name, vector_src, enabled) VALUES ('a', '<svg/>', 1)");
  EXPECT_EQ(rows(pool, "SELECT id FROM camera_overlay_vector"), std::vector<std::string>{"1"});
}

TEST(FreshDatabase, RefusesRowsTheChecksForbid) {
  TempDir dir;
  DbPool pool = open_migrated(dir / "persistence-1.db");
  auto connection = pool->acquire();
  ASSERT_TRUE(connection.has_value());
  // Each statement breaks one rule. The two inserts with key 2 repeat the seed values otherwise,
  // so the key is what gets them refused. The UPDATE depends on the seed row being there: on an
  // empty table it would touch no row and succeed.
  for (const char* forbidden : {
           "INSERT INTO camera_overlay_config VALUES (2, 1, 0, NULL, '#FF0000', 1.0)",
           "INSERT INTO camera_overlay_generated VALUES (2, 1, 1, 1, 1, 1, 40, 'solid', 16, 16)",
           "UPDATE camera_overlay_generated SET line_mode = 'wavy'",
           "INSERT INTO vask_flow_part_definitions VALUES ('p', 1, 1, 1, 1, 'steel')",
           "INSERT INTO features (name, enabled) VALUES (NULL, 1)",
       }) {
    EXPECT_FALSE((*connection)->execute_batch(forbidden).has_value()) << forbidden;
  }
  // The pair shows that idx_features_name is unique on the name alone: the second insert differs
  // in `enabled` and is still refused. The schema listing gives just the name of the index, so
  // this is where its uniqueness is seen to act.
  ASSERT_TRUE((*connection)->execute_batch("INSERT INTO features (name, enabled) VALUES ('skew_correction', 1)"));
  EXPECT_FALSE((*connection)->execute_batch("INSERT INTO features (name, enabled) VALUES ('skew_correction', 0)"));
}

TEST(FreshDatabase, ConnectionsUseTheConfiguredPragmas) {
  TempDir dir;
  DbPool pool = open_migrated(dir / "persistence-1.db");
  EXPECT_EQ(rows(pool, "PRAGMA journal_mode"), std::vector<std::string>{"persist"});
  // SQLite reports FULL as 1. This setting lives in the file and takes effect without a VACUUM
  // only if it is made before the first table exists, whereas foreign_keys belongs to the
  // connection and is off unless each connection turns it on.
  EXPECT_EQ(rows(pool, "PRAGMA auto_vacuum"), std::vector<std::string>{"1"});
  EXPECT_EQ(rows(pool, "PRAGMA foreign_keys"), std::vector<std::string>{"1"});
}

TEST(Migrator, RecordsEveryMigrationOnceInVersionOrder) {
  TempDir dir;
  DbPool pool = open_migrated(dir / "persistence-1.db");
  std::vector<std::string> expected;
  for (const Migration& m : application_migrations()) {
    // One line per migration as the query below returns it: version, description, success 1, a
    // checksum of 48 bytes (the length of a SHA-384), and 1 for an execution time that is not
    // negative.
    expected.push_back(std::to_string(m.version) + "|" + std::string(m.description) + "|1|48|1");
  }
  ASSERT_EQ(expected.size(), kMigrationCount);
  // Ordering by rowid gives the order of insertion, which is the order the migrations ran in. That
  // works because version is declared BIGINT: only a column typed exactly INTEGER PRIMARY KEY
  // would become the rowid itself, and the query would then sort by version whatever the order of
  // the run.
  EXPECT_EQ(rows(pool, "SELECT version, description, success, length(checksum), execution_time >= 0 "
                       "FROM _schema_migrations ORDER BY rowid"),
            expected);
  // The stored checksum is the SHA-384 of the text as written.
  const Migration& last = application_migrations().back();
  // The literal is the version of the last migration in the list. When one is appended, this
  // number has to follow, or `last` and the selected row are different migrations.
  EXPECT_EQ(rows(pool, "SELECT hex(checksum) FROM _schema_migrations WHERE version = 20260420141500"),
            rows(pool, "SELECT hex(x'" + [&] {
                   std::string hex;
                   // Writes each byte as two upper-case digits, high half first, so 0xAF gives A
                   // then F. Passing the result through hex(x'...') brings both sides into the
                   // form SQLite prints.
                   for (unsigned char b : sha384(last.sql)) {
                     static const char* digits = "0123456789ABCDEF";
                     hex += digits[b >> 4];
                     hex += digits[b & 15];
                   }
                   return hex;
                 }() + "')"));
}

TEST(Migrator, RunsNothingOnAnUpToDateDatabase) {
  TempDir dir;
  const auto file = dir / "persistence-1.db";
  const std::string everything = "SELECT * FROM _schema_migrations ORDER BY version";
  std::vector<std::string> before;
  {
    DbPool pool = open_migrated(file);
    // Plants values that a real run would not write. A second open that ran or recorded a
    // migration again would replace them, and the comparison with `before` would show it. The
    // block releases the first pool so the second open is a start of its own.
    exec(pool, "UPDATE _schema_migrations SET installed_on = '2000-01-01 00:00:00', execution_time = 7");
    before = rows(pool, everything);
  }
  DbPool again = open_migrated(file);
  EXPECT_EQ(rows(again, everything), before);
}

TEST(Migrator, BringsADatabaseStoppedAtAnyOlderMigrationUpToDate) {
  TempDir dir;
  DbPool fresh = open_migrated(dir / "fresh.db");
  const std::vector<std::string> final_schema = schema(fresh);
  // Starts at 0, a database with no migration applied, and ends one short of the full count, so
  // each pass leaves at least the last migration to run.
  for (std::size_t applied = 0; applied < kMigrationCount; ++applied) {
    SCOPED_TRACE("stopped after " + std::to_string(applied) + " migrations");
    const auto file = dir / ("old-" + std::to_string(applied) + ".db");
    // reset() lets go of the pool at once, so the upgrade opens the file the way a later start of
    // the program would.
    open_at_migration(file, applied).reset();
    DbPool upgraded = open_migrated(file);
    ASSERT_TRUE(upgraded);
    EXPECT_EQ(schema(upgraded), final_schema);
    EXPECT_EQ(rows(upgraded, "SELECT count(*) FROM _schema_migrations WHERE success"),
              std::vector<std::string>{std::to_string(kMigrationCount)});
    // The configuration table comes into being with the last migration, so in each pass this row
    // is produced by the upgrade. It has to match the fresh row even though the stopping point
    // differs.
    EXPECT_EQ(rows(upgraded, "SELECT * FROM camera_overlay_config"), rows(fresh, "SELECT * FROM camera_overlay_config"));
  }
}

TEST(Migrator, MakesUsersStoredBeforeRolesAdministrators) {
  TempDir dir;
  const auto file = dir / "persistence-1.db";
  {
    DbPool old = open_at_migration(file, 10);  // users exist, roles do not
    // No column list: at this point the table has just username and password, so two values fit.
    // The same statement on the final schema would fail for lack of a role.
    exec(old, "INSERT INTO users VALUES ('ann', 'digest-a'), ('bob', 'digest-b')");
  }
  DbPool pool = open_migrated(file);
  auto users = read_users(pool);
  ASSERT_TRUE(users.has_value());
  ASSERT_EQ(users->size(), 2u);
  // Checked twice, through the reader and as stored text. The reader maps the stored word to a
  // role, so the raw query makes sure the column really holds "admin" in both rows.
  for (const messages::User& user : *users) EXPECT_EQ(user.role, messages::UserRole::Admin) << user.username;
  EXPECT_EQ(rows(pool, "SELECT role FROM users"), (std::vector<std::string>{"admin", "admin"}));
}

TEST(Migrator, DiscardsACalibrationStoredBeforeTheTwoDimensionalGrid) {
  TempDir dir;
  const auto file = dir / "persistence-1.db";
  {
    DbPool old = open_at_migration(file, 6);
    // At this stage the setup holds a reference distance and no measuring ranges. The final table
    // requires both ranges and has no default for them, so this row can't be carried over as it
    // stands.
    exec(old, "INSERT INTO nonlinear_planer_setup (key, reference_distance) VALUES (1, 127.0)");
  }
  DbPool pool = open_migrated(file);
  auto stored = read_nonlinear_calibration(pool);
  // The outer value says the read succeeded, the inner one whether a calibration exists. A
  // discarded calibration is therefore a successful read of nothing, not an error.
  ASSERT_TRUE(stored.has_value());
  EXPECT_FALSE(stored->has_value());
}

// The three lists are the full contents expected in the new tables after the upgrade, in their
// column order. An empty list means an empty table.
struct OverlayRestructureCase {
  const char* name;
  const char* old_rows;  // run on the old camera_overlay table, which holds its seed reticle as id 1
  std::vector<std::string> generated;
  std::vector<std::string> config;
  std::vector<std::string> vectors;
};

TEST(Migrator, MovesTheOldOverlayRowsIntoTheThreeTables) {
  // The old columns, in the order of the inserts, are id, active flag, kind, name, circle size,
  // line mode, dotted length, dotted gap and vector text. Each case changes the seeded table a
  // little and expects the rows of all three new tables, so a rule for one table can't disturb
  // another unnoticed.
  const std::vector<OverlayRestructureCase> cases = {
      {"seed only", "", {"1|1|1|1|1|1|40|solid|16|16"}, {"1|1|0|NULL|#FF0000|1.0"}, {}},
      {"reticle without circle size", "UPDATE camera_overlay SET generated_circle_size = NULL",
       {"1|1|1|0|1|1|40|solid|16|16"}, {"1|1|0|NULL|#FF0000|1.0"}, {}},
      {"reticle carried as stored",
       "UPDATE camera_overlay SET active = 0, generated_circle_size = 25, generated_dotted_line_mode = 'disabled', "
       "generated_dotted_line_length = 4, generated_dotted_line_gap = 9",
       {"1|1|1|1|1|1|25|disabled|4|9"}, {"1|0|0|NULL|#FF0000|1.0"}, {}},
      {"two vectors, the second active",
       "INSERT INTO camera_overlay VALUES (3, 0, 'custom_vector', 'A', NULL, 'solid', 0, 0, '<a/>'), "
       "(5, 1, 'custom_vector', 'B', NULL, 'solid', 0, 0, '<b/>')",
       {"1|1|1|1|1|1|40|solid|16|16"}, {"1|1|1|2|#FF0000|1.0"}, {"1|A|<a/>|0", "2|B|<b/>|1"}},
      {"vectors in ascending old id, none active",
       "INSERT INTO camera_overlay VALUES (9, 0, 'custom_vector', 'late', NULL, 'solid', 0, 0, '<l/>'), "
       "(4, 0, 'custom_vector', 'early', NULL, 'solid', 0, 0, '<e/>')",
       {"1|1|1|1|1|1|40|solid|16|16"}, {"1|1|0|1|#FF0000|1.0"}, {"1|early|<e/>|0", "2|late|<l/>|0"}},
      {"first active vector by old id is selected",
       "INSERT INTO camera_overlay VALUES (2, 1, 'custom_vector', 'B', NULL, 'solid', 0, 0, '<b/>'), "
       "(3, 1, 'custom_vector', 'A', NULL, 'solid', 0, 0, '<a/>')",
       {"1|1|1|1|1|1|40|solid|16|16"}, {"1|1|1|1|#FF0000|1.0"}, {"1|B|<b/>|1", "2|A|<a/>|1"}},
      {"no reticle row",
       "DELETE FROM camera_overlay; INSERT INTO camera_overlay VALUES "
       "(7, 1, 'custom_vector', 'V', NULL, 'solid', 0, 0, '<v/>')",
       {"1|1|1|1|1|1|40|solid|16|16"}, {"1|1|1|1|#FF0000|1.0"}, {"1|V|<v/>|1"}},
      {"lowest-id reticle decides",
       "INSERT INTO camera_overlay VALUES (8, 0, 'generated_reticle', 'Second', 99, 'dotted', 1, 2, '')",
       {"1|1|1|1|1|1|40|solid|16|16"}, {"1|1|0|NULL|#FF0000|1.0"}, {}},
  };
  for (const OverlayRestructureCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir / "persistence-1.db";
    {
      // Fourteen is the full list without its last migration, the one that splits the old table;
      // opening the file again below runs just that one.
      DbPool old = open_at_migration(file, 14);
      // The first case has an empty text and leaves the seed untouched, so there is nothing to
      // execute.
      if (*c.old_rows) exec(old, c.old_rows);
    }
    DbPool pool = open_migrated(file);
    // The reticle with the lowest old id fills this row: the seed, id 1, wins over id 8 with its
    // size 99 and dotted line. A missing circle size switches the circle off and leaves the radius
    // at 40, giving 1|1|1|0|1|1|40. Without a reticle the row gets the default values.
    EXPECT_EQ(rows(pool, "SELECT * FROM camera_overlay_generated"), c.generated);
    // The generated source follows the reticle's active flag and is on when there is no reticle.
    // The vector source is on if a vector was active. The selection is the first active vector by
    // old id, else the first vector, else NULL, and is stored as the new id: old ids 3 and 5 with
    // 5 active give 2.
    EXPECT_EQ(rows(pool, "SELECT * FROM camera_overlay_config"), c.config);
    // New ids count from 1 in ascending old id, not in the order of insertion: old 9 "late" and
    // old 4 "early" become 2 and 1. The last field is the old active flag.
    EXPECT_EQ(rows(pool, "SELECT * FROM camera_overlay_vector ORDER BY id"), c.vectors);
    EXPECT_EQ(rows(pool, "SELECT count(*) FROM sqlite_master WHERE name = 'camera_overlay'"),
              std::vector<std::string>{"0"});
  }
}

// `kind` and `version` are what the migrator must report: which check failed and the migration it
// failed on.
struct RefusalCase {
  const char* name;
  const char* tamper;  // run on an up-to-date database
  MigrateError::Kind kind;
  std::int64_t version;
};

TEST(Migrator, RefusesATamperedBookkeepingTable) {
  // The changed checksum keeps its 48 bytes and has just the last one replaced; the cast is needed
  // because || yields text. The last case combines two unfinished migrations with an unknown
  // version and expects Dirty with the lower of the two unfinished versions, which fixes both the
  // order of the checks and the row that is named.
  const std::vector<RefusalCase> cases = {
      {"a version the program does not know",
       "INSERT INTO _schema_migrations (version, description, success, checksum, execution_time) "
       "VALUES (20990101000000, 'from a later program', TRUE, x'00', 0)",
       MigrateError::Kind::VersionMissing, 20990101000000},
      {"a checksum one byte off",
       "UPDATE _schema_migrations SET checksum = CAST(substr(checksum, 1, 47) || x'00' AS BLOB) "
       "WHERE version = 20250220001918",
       MigrateError::Kind::VersionMismatch, 20250220001918},
      {"a partially applied migration, checked before anything else",
       "UPDATE _schema_migrations SET success = FALSE WHERE version IN (20251210184235, 20260408171012);"
       "INSERT INTO _schema_migrations (version, description, success, checksum, execution_time) "
       "VALUES (20990101000000, 'later', TRUE, x'00', 0)",
       MigrateError::Kind::Dirty, 20251210184235},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir / "persistence-1.db";
    // The pool is a temporary and is gone at the end of this statement, so the next open starts
    // without another pool on the file.
    exec(open_migrated(file), c.tamper);
    auto reopened = open_application_db(file);
    ASSERT_FALSE(reopened.has_value());
    // The display text is the same for each refusal. Kind and version are reached through
    // migrate_error(), and the debug text must name the version as well.
    EXPECT_EQ(reopened.error().display_text(), "application database failed to perform migrations");
    ASSERT_NE(reopened.error().migrate_error(), nullptr);
    EXPECT_EQ(reopened.error().migrate_error()->kind, c.kind);
    EXPECT_EQ(reopened.error().migrate_error()->version, c.version);
    EXPECT_NE(reopened.error().debug_text().find(std::to_string(c.version)), std::string::npos);
  }
}

TEST(Migrator, AFailingMigrationLeavesNoTraceAndKeepsTheOnesBefore) {
  TempDir dir;
  const auto file = dir / "persistence-1.db";
  std::vector<Migration> list(application_migrations().begin(), application_migrations().begin() + 2);
  // The first statement would succeed on its own and the second fails. That order matters: it
  // leaves work behind that has to be undone.
  constexpr std::string_view kBroken = "CREATE TABLE half_done (a INTEGER); INSERT INTO no_such_table VALUES (1);";
  list.push_back({20991231000000, "broken", kBroken, sha384(kBroken)});

  auto opened = open_application_db(application_pool_options(file), list);
  ASSERT_FALSE(opened.has_value());
  ASSERT_NE(opened.error().migrate_error(), nullptr);
  EXPECT_EQ(opened.error().migrate_error()->kind, MigrateError::Kind::Execute);
  EXPECT_EQ(opened.error().migrate_error()->version, 20991231000000);
  EXPECT_NE(opened.error().debug_text().find("no such table: no_such_table"), std::string::npos);

  // Opening with the same two real migrations shows that the file is usable after the failure. The
  // queries then check both halves: two recorded versions, and no table from the first statement
  // of the broken one.
  DbPool pool = open_at_migration(file, 2);  // the two before it stand and are recorded
  EXPECT_EQ(rows(pool, "SELECT version FROM _schema_migrations ORDER BY version"),
            (std::vector<std::string>{"20241101204714", "20241101204744"}));
  EXPECT_EQ(rows(pool, "SELECT count(*) FROM sqlite_master WHERE name = 'half_done'"),
            std::vector<std::string>{"0"});
}

// What one start of the program does with the database folder: open (creating and migrating when
// the file is absent) and load the model, then let go. Returns the folder's names, sorted, and
// adds every statement the start ran to `statements`.
std::vector<std::string> start_once(const TempDir& dir, std::vector<std::string>& statements) {
  // The sink writes into the caller's vector by reference. The pool that holds the sink ends with
  // the block below, before the function returns.
  const DbLogSink log = [&](DbLogLevel, std::string_view message) { statements.emplace_back(message); };
  {
    auto pool = open_application_db(application_pool_options(dir / "persistence-1.db", log), application_migrations());
    EXPECT_TRUE(pool.has_value()) << (pool ? "" : pool.error().debug_text());
    // A plain return, since the function has a result and ASSERT isn't possible here; the failure
    // is already recorded above.
    if (!pool) return {};
    EXPECT_TRUE(model::load_all_from_db(*pool).has_value());
  }
  std::vector<std::string> names;
  // Runs after the pool is released, so it sees what a finished program leaves behind. The order
  // of a directory listing is unspecified, hence the sort before the comparison.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OpenApplicationDb, AFirstStartLeavesTheFilesAndSettingsOfEveryLaterStart) {
  TempDir dir;
  std::vector<std::string> first_statements;
  // The folder is empty for this call and holds the database for the next one, so the two calls
  // take the creating and the ordinary path.
  const std::vector<std::string> after_first = start_once(dir, first_statements);
  std::vector<std::string> later_statements;
  const std::vector<std::string> after_second = start_once(dir, later_statements);
  // The persistent journal stays beside the file from the first start on: no connection deletes it.
  const std::vector<std::string> expected = {"persistence-1.db", "persistence-1.db-journal"};
  EXPECT_EQ(after_first, expected);
  EXPECT_EQ(after_second, expected);

  // Every connection of either start set the same pragmas, the journal mode first, and no others.
  for (const std::vector<std::string>* statements : {&first_statements, &later_statements}) {
    for (const std::string& statement : *statements) {
      if (statement.find("PRAGMA") == std::string::npos) continue;
      EXPECT_NE(statement.find("PRAGMA journal_mode = PERSIST; PRAGMA auto_vacuum = FULL; PRAGMA foreign_keys = ON;"),
                std::string::npos)
          << statement;
    }
  }
  auto pool = open_application_db(dir / "persistence-1.db");
  ASSERT_TRUE(pool.has_value());
  EXPECT_EQ(rows(*pool, "SELECT count(*) FROM _schema_migrations WHERE success"),
            std::vector<std::string>{std::to_string(kMigrationCount)});
  EXPECT_EQ(rows(*pool, "PRAGMA auto_vacuum"), std::vector<std::string>{"1"});
  EXPECT_EQ(rows(*pool, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

TEST(OpenApplicationDb, TheFreshPathLeavesAFileOrJournalThatAppearedMeanwhileToTheOrdinaryOpen) {
  for (const char* present : {"persistence-1.db", "persistence-1.db-journal"}) {
    TempDir dir;
    const auto file = dir / "persistence-1.db";
    {
      // The stream is a temporary and closes at the end of the statement, so the text is on disk
      // before its size is taken.
      std::ofstream(dir / present) << "left by something else";
    }
    const auto size = std::filesystem::file_size(dir / present);
    // Either file alone is enough to decline. The journal counts because SQLite ties it to the
    // database by its name and may take it for that database's own.
    EXPECT_EQ(create_fresh_database(application_pool_options(file).connection, application_migrations()),
              FreshDatabase::NotAttempted)
        << present;
    EXPECT_EQ(std::filesystem::file_size(dir / present), size) << present;
    // One entry means the attempt added nothing: no database beside the journal, no journal beside
    // the database and no temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1)
        << present;
  }
}

TEST(OpenApplicationDb, AFileThatCannotBeCreatedIsAQueryFailure) {
  TempDir dir;
  // SQLite creates a missing file but not a missing folder, so the open itself fails before a
  // migration can run. That is why the kind is Query and not a migration error.
  auto opened = open_application_db(dir / "missing-folder" / "persistence-1.db");
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().kind(), ApplicationDbError::Kind::Query);
  EXPECT_EQ(opened.error().display_text(), "application database failed to execute query");
  EXPECT_NE(opened.error().debug_text().find("unable to open database file"), std::string::npos);
}

}  // namespace
}  // namespace tabulon::application_db
