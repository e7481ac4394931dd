// The lock that keeps one program per data folder. Two lock objects on one folder stand for two
// programs: each opens the lock file for itself, and an flock is held per open file.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/data_folder_lock.h"
#include "support/temp_dir.h"

extern char** environ;

namespace tabulon {
namespace {

namespace fs = std::filesystem;
using platform::DataFolderLock;
using platform::DataFolderLockRefusal;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

const std::string this_process = std::to_string(::getpid());

TEST(DataFolderLock, OneHolderAtATimeAndTheRefusalNamesIt) {
  testing::TempDir dir;
  auto first = std::make_unique<DataFolderLock>(dir.path());
  ASSERT_TRUE(first->hold());
  EXPECT_TRUE(first->hold()) << "holding it again is no refusal";
  EXPECT_EQ(read_file(dir.path() / "tabulon.lock"), this_process + "\n");

  DataFolderLock second(dir.path());
  auto refused = second.hold();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, DataFolderLockRefusal::Kind::HeldByOther);
  EXPECT_EQ(refused.error().holder, ::getpid());
  EXPECT_EQ(platform::refusal_text(refused.error()),
            "Another copy of the program (process " + this_process + ") is using it");

  // A lock file that names no process (a holder that could not write it) still refuses.
  std::ofstream(dir.path() / "tabulon.lock", std::ios::trunc) << "not a number";
  refused = second.hold();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().holder, std::nullopt);
  EXPECT_EQ(platform::refusal_text(refused.error()), "Another copy of the program is using it");

  first.reset();
  EXPECT_TRUE(second.hold()) << "the lock goes with its holder";
  EXPECT_EQ(read_file(dir.path() / "tabulon.lock"), this_process + "\n");
}

// The file a killed program leaves holds no lock: whatever it says, the next start takes it over.
TEST(DataFolderLock, ALockFileLeftBehindIsTakenOverAndRewritten) {
  for (const std::string left : {"4194304\n", "", "123456789012345678901234567890123456789\n", "12ab"}) {
    testing::TempDir dir;
    std::ofstream(dir.path() / "tabulon.lock") << left;
    DataFolderLock lock(dir.path());
    EXPECT_TRUE(lock.hold()) << left;
    EXPECT_EQ(read_file(dir.path() / "tabulon.lock"), this_process + "\n") << left;
  }
}

// A program started from this one (a browser for a link) must not keep the lock once this one
// has let it go.
TEST(DataFolderLock, AProgramStartedMeanwhileDoesNotInheritIt) {
  testing::TempDir dir;
  auto first = std::make_unique<DataFolderLock>(dir.path());
  ASSERT_TRUE(first->hold());
  pid_t child = 0;
  char sleep_name[] = "sleep";
  char duration[] = "3600";
  char* argv[] = {sleep_name, duration, nullptr};
  ASSERT_EQ(::posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
  // The spawn returns while the child's exec may still be closing its close-on-exec descriptors;
  // the exec has closed them by the time it names the process after the new program.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // only against a hang
  while (read_file("/proc/" + std::to_string(child) + "/comm") != "sleep\n" &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  first.reset();
  DataFolderLock second(dir.path());
  const auto held = second.hold();
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(held) << (held ? "" : platform::refusal_text(held.error()));
}

TEST(DataFolderLock, AFolderThatCannotHoldTheLockFileIsASystemRefusal) {
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path&)> folder;
    std::string text;
  };
  const std::vector<Case> cases{
      {"missing folder", [](const fs::path& dir) { return dir / "absent"; }, "No such file or directory (os error 2)"},
      {"a folder in the lock file's place",
       [](const fs::path& dir) {
         fs::create_directory(dir / "tabulon.lock");
         return dir;
       },
       "Is a directory (os error 21)"},
      {"a folder marked read-only, even for root",
       [](const fs::path& dir) {
         fs::create_directory(dir / "read-only");
         fs::permissions(dir / "read-only", fs::perms(0555));
         return dir / "read-only";
       },
       "Permission denied (os error 13)"},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    const fs::path folder = c.folder(dir.path());
    DataFolderLock lock(folder);
    auto refused = lock.hold();
    ASSERT_FALSE(refused) << c.name;
    EXPECT_EQ(refused.error().kind, DataFolderLockRefusal::Kind::System) << c.name;
    EXPECT_EQ(platform::refusal_text(refused.error()), c.text) << c.name;
    EXPECT_FALSE(fs::exists(dir.path() / "absent")) << c.name << ": no folder is made";
    EXPECT_FALSE(fs::is_regular_file(folder / "tabulon.lock")) << c.name;
    std::error_code absent;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, absent);  // for the clean-up
  }
}

}  // namespace
}  // namespace tabulon
