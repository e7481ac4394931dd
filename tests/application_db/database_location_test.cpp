// The folders, the legacy path and the one-time copy of an older per-user database.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <map>

#include "application_db/database_location.h"
#include "db_fixture.h"

namespace tabulon::application_db {
namespace {

namespace fs = std::filesystem;
using tabulon::testing::TempDir;

// The returned function owns the map, so it can outlive the argument. A name that is not in the
// map gives nullopt while an empty value comes back as an empty string, which lets the tests tell
// unset from set but empty.
platform::Environment env_of(std::map<std::string, std::string> values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

// Replaces what the file held. The stream closes on return, so the bytes are there for the next
// reader.
void write_file(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary);
  out << bytes;
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in `folder`, sorted.
std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // The directory iterator gives entries in no particular order, so they are sorted to make
  // comparisons stable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Folders, FollowTheEnvironment) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string machine, roaming, cache;  // empty: the lookup fails
  };
  const std::vector<Case> cases = {
      {{{"HOME", "/home/op"}},
       "/var/lib/com.celvora.tabulon",
       "/home/op/.local/share/com.celvora.tabulon",
       "/home/op/.cache"},
      {{{"HOME", "/home/op"}, {"TABULON_DATA_DIR", "/srv/tabulon"}, {"XDG_DATA_HOME", "/xdg/data"},
        {"XDG_CACHE_HOME", "/xdg/cache"}},
       "/srv/tabulon",
       "/xdg/data/com.celvora.tabulon",
       "/xdg/cache"},
      // Empty and relative settings are ignored, as the base-directory rules say.
      {{{"HOME", "/home/op"}, {"TABULON_DATA_DIR", ""}, {"XDG_DATA_HOME", "relative"}, {"XDG_CACHE_HOME", ""}},
       "/var/lib/com.celvora.tabulon",
       "/home/op/.local/share/com.celvora.tabulon",
       "/home/op/.cache"},
      {{}, "/var/lib/com.celvora.tabulon", "", ""},
  };
  for (const Case& c : cases) {
    const auto env = env_of(c.env);
    // The machine folder has a fixed default and needs no variable, so even the empty environment
    // of the last case gives one. The other two lookups fail there for want of HOME.
    EXPECT_EQ(platform::machine_data_dir(env), fs::path(c.machine));
    auto roaming = platform::roaming_app_data_dir(env);
    auto cache = platform::cache_base_dir(env);
    EXPECT_EQ(roaming ? roaming->string() : "", c.roaming);
    EXPECT_EQ(cache ? cache->string() : "", c.cache);
  }
}

TEST(ResolveDatabasePath, CreatesTheFolderAndItsMissingParentsPrivately) {
  TempDir dir;
  const auto env = env_of({{"XDG_DATA_HOME", dir.path().string()}});
  auto legacy = resolve_database_path(env);
  ASSERT_TRUE(legacy.has_value());
  EXPECT_EQ(*legacy, dir / "com.celvora.tabulon" / "persistence-1.db");
  EXPECT_TRUE(fs::is_directory(dir / "com.celvora.tabulon"));
  // Resolving makes the folder but not the database file, so a later check can still see that no
  // legacy database exists.
  EXPECT_FALSE(fs::exists(*legacy));

  // A fresh account: only the home folder exists, not even ~/.local.
  const fs::path home = dir / "home";
  fs::create_directory(home);
  // Gives the home folder a mode other than the private one, so that the check further down would
  // notice if resolving had tightened a folder it did not make.
  fs::permissions(home, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  auto fresh = resolve_database_path(env_of({{"HOME", home.string()}}));
  ASSERT_TRUE(fresh.has_value());
  EXPECT_EQ(*fresh, home / ".local" / "share" / "com.celvora.tabulon" / "persistence-1.db");
  for (const fs::path& made : {home / ".local", home / ".local" / "share", home / ".local" / "share" / "com.celvora.tabulon"}) {
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all) << made;
  }
  EXPECT_EQ(fs::status(home).permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read)
      << "a folder that was there is left as it is";

  // A level that cannot be made is Io with the system's cause.
  write_file(dir / "plain-file", "");
  // A regular file stands where a folder is needed, so the system answers ENOTDIR, which is 20 on
  // Linux.
  auto blocked = resolve_database_path(env_of({{"XDG_DATA_HOME", (dir / "plain-file" / "below").string()}}));
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error().kind, messages::StartupErrorKind::Io);
  EXPECT_EQ(blocked.error().context, "Failed to create data directory");
  EXPECT_EQ(blocked.error().source, "Not a directory (os error 20)");

  // With neither XDG_DATA_HOME nor HOME there is no path to work on, so the error kind differs
  // from the Io of a folder that could not be made.
  auto unresolved = resolve_database_path(env_of({}));
  ASSERT_FALSE(unresolved.has_value());
  EXPECT_EQ(unresolved.error().kind, messages::StartupErrorKind::FrameworkRuntime);
  EXPECT_EQ(unresolved.error().context, "Base data path must be resolved on startup");
}

// Two places under one temporary folder: "user", which env leads to and where the legacy file
// lives, and "machine", the place of the current file. The members are initialized from one
// another, so their order matters.
class LegacyCopyTest : public ::testing::Test {
 protected:
  TempDir dir;
  platform::Environment env = env_of({{"XDG_DATA_HOME", (dir / "user").string()}});
  fs::path legacy_folder = dir / "user" / "com.celvora.tabulon";
  fs::path legacy = legacy_folder / "persistence-1.db";
  fs::path machine = dir / "machine";
  fs::path current = machine / "persistence-1.db";

  // Makes both folders but neither database; each test writes the files its case needs.
  void SetUp() override {
    fs::create_directories(legacy_folder);
    fs::create_directories(machine);
  }
};

TEST_F(LegacyCopyTest, AnAbsentCurrentFileIsCopiedAndTheLegacyFileStays) {
  {
    // The pool is local to this scope, so it is released before the file's bytes are read for
    // comparison.
    DbPool old = testing::open_migrated(legacy);
    testing::exec(old, "INSERT INTO units VALUES (1, 'inches', 3)");
  }
  const std::string original = read_file(legacy);
  auto copied = copy_legacy_database_if_needed(env, current);
  ASSERT_TRUE(copied.has_value()) << copied.error().source;
  EXPECT_EQ(*copied, LegacyCopy::Copied);
  // Comparing inside EXPECT_TRUE keeps the binary contents out of the failure message.
  EXPECT_TRUE(read_file(current) == original);
  EXPECT_TRUE(read_file(legacy) == original);
  EXPECT_EQ(listing(machine), std::vector<std::string>{"persistence-1.db"});  // no temporary left
  {
    DbPool pool = testing::open_migrated(current);
    EXPECT_EQ(testing::rows(pool, "SELECT units, precision FROM units"), std::vector<std::string>{"inches|3"});
  }

  // The next start finds the database and copies nothing.
  const std::string in_use = read_file(current);
  // Makes the two files differ, so that a second copy would show in the bytes of the current file.
  write_file(legacy, "changed since");
  EXPECT_EQ(copy_legacy_database_if_needed(env, current).value(), LegacyCopy::NotNeeded);
  EXPECT_TRUE(read_file(current) == in_use);
}

TEST_F(LegacyCopyTest, APresentCurrentFileIsNeverTouched) {
  write_file(legacy, "legacy bytes");
  write_file(current, "current bytes");
  EXPECT_EQ(copy_legacy_database_if_needed(env, current).value(), LegacyCopy::NotNeeded);
  EXPECT_EQ(read_file(current), "current bytes");

  // A dangling link at the current path counts as present too: nothing is written through it.
  fs::remove(current);
  // A check that follows links would call this path absent, and a plain write would then create
  // elsewhere.db through the link. Hence the link itself has to count as a present file.
  fs::create_symlink(dir / "elsewhere.db", current);
  EXPECT_EQ(copy_legacy_database_if_needed(env, current).value(), LegacyCopy::NotNeeded);
  EXPECT_FALSE(fs::exists(dir / "elsewhere.db"));
}

TEST_F(LegacyCopyTest, WithoutALegacyFileNothingIsCopied) {
  fs::remove_all(legacy_folder);
  EXPECT_EQ(copy_legacy_database_if_needed(env, current).value(), LegacyCopy::NoLegacyFile);
  EXPECT_TRUE(fs::is_directory(legacy_folder));  // made on the way, as older versions did
  EXPECT_TRUE(listing(machine).empty());
}

TEST_F(LegacyCopyTest, ALinkIsPassedOverAndASpecialFileIsRefused) {
  write_file(dir / "target.db", "somebody else's file");
  // The target is a real file, so a check that followed the link would find something to copy. The
  // link is treated as no legacy file at all.
  fs::create_symlink(dir / "target.db", legacy);
  EXPECT_EQ(copy_legacy_database_if_needed(env, current).value(), LegacyCopy::NoLegacyFile);
  EXPECT_TRUE(listing(machine).empty());
  // Copying it directly still refuses the link.
  auto linked = copy_database_file(legacy, current);
  ASSERT_FALSE(linked.has_value());
  // This is ELOOP, the error open gives for a link under O_NOFOLLOW.
  EXPECT_EQ(linked.error(), std::errc::too_many_symbolic_link_levels);

  fs::remove(legacy);
  // A plain open of a FIFO for reading blocks until a writer comes, and here none does. The copy
  // has to refuse it as something other than a regular file, with EINVAL (22).
  ASSERT_EQ(::mkfifo(legacy.c_str(), 0600), 0);
  auto special = copy_legacy_database_if_needed(env, current);  // and does not hang
  ASSERT_FALSE(special.has_value());
  EXPECT_EQ(special.error().context, "Failed to locate old db location");
  EXPECT_EQ(special.error().source, "Invalid argument (os error 22)");
  EXPECT_TRUE(listing(machine).empty());
}

TEST_F(LegacyCopyTest, ACopyThatFailsHalfWayLeavesNoPartialFile) {
  // Four times the child's limit, so a good part of the data can be written before the failure.
  write_file(legacy, std::string(256 * 1024, 'd'));
  // In a child limited to 64 KiB per file, the write fails part-way with EFBIG.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The limit is set in a child because it holds for the whole process, and an unprivileged one
  // cannot raise its hard limit again. The child leaves by _exit, since returning would run the
  // rest of the test a second time.
  if (child == 0) {
    // By default this signal kills the process when a write passes the limit. Ignored, it lets the
    // write fail with EFBIG, which the copy can then report.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto copied = copy_database_file(legacy, current);
    ::_exit(!copied && copied.error() == std::errc::file_too_large ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the copy did not fail with EFBIG";
  // The whole folder is listed, so a partial file would be noticed under a temporary name as well
  // as under the final one.
  EXPECT_TRUE(listing(machine).empty());

  // Without the limit the same copy goes through.
  EXPECT_EQ(copy_database_file(legacy, current).value(), LegacyCopy::Copied);
  EXPECT_EQ(read_file(current).size(), 256u * 1024u);
}

TEST_F(LegacyCopyTest, ACopyNeverReplacesAFileThatAppearedMeanwhile) {
  write_file(legacy, "legacy bytes");
  write_file(current, "arrived first");
  // Calls the copy directly, without the check that comes first at a normal start. This stands for
  // a file that arrives between that check and the copy, so the copy itself must refuse to replace
  // it.
  EXPECT_EQ(copy_database_file(legacy, current).value(), LegacyCopy::NotNeeded);
  EXPECT_EQ(read_file(current), "arrived first");
  EXPECT_EQ(listing(machine), std::vector<std::string>{"persistence-1.db"});
}

TEST(FileExistence, TellsAbsentFromUnknown) {
  TempDir dir;
  write_file(dir / "file", "x");
  EXPECT_EQ(file_existence(dir / "file"), FileExistence::Present);
  EXPECT_EQ(file_existence(dir / "missing"), FileExistence::Absent);
  // A path below a regular file fails with ENOTDIR instead of ENOENT, and still counts as absent
  // because nothing can exist there.
  EXPECT_EQ(file_existence(dir / "file" / "below"), FileExistence::Absent);
}

}  // namespace
}  // namespace tabulon::application_db
