/*
 * Builds folder paths from the settings that an Environment lookup returns; no step here checks
 * that a resulting folder exists. The per-user functions go through xdg_base, which prefers an XDG
 * variable to a folder below HOME, and they pass its error on. The documents folder needs one step
 * more: the configuration folder found that way may hold a user-dirs.dirs file whose entry wins
 * over the default. The lookup for the real process is built here too, and it alone consults the
 * password database.
 */
#include "platform/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace tabulon::platform {
namespace {

std::optional<std::string> home_from_password_database() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it knows no limit, and 16384 bytes are used then. The strings of `entry`
  // lie in this buffer, so the folder is copied out before it goes.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry is no error to getpwuid_r: it returns 0 and leaves `found` null, so
  // both are tested.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir) {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

// An XDG base folder: the variable when it holds an absolute path, else the home folder joined
// with `fallback`.
base::Expected<std::filesystem::path, std::string> xdg_base(const Environment& env, std::string_view variable,
                                                            std::string_view fallback) {
  // A relative value counts as unset, since it would change meaning with the working directory.
  if (auto value = env(variable); value && !value->empty() && std::filesystem::path(*value).is_absolute()) {
    return std::filesystem::path(*value);
  }
  auto home = env("HOME");
  if (!home || home->empty() || !std::filesystem::path(*home).is_absolute()) {
    return base::unexpected(std::string("the home folder is unknown: neither ") + std::string(variable) +
                            " nor HOME holds an absolute path");
  }
  return std::filesystem::path(*home) / fallback;
}

// The value of `XDG_DOCUMENTS_DIR="…"` in a user-dirs.dirs file, with a leading $HOME expanded;
// none when the line is missing or the value is neither "$HOME…" nor absolute.
std::optional<std::filesystem::path> documents_entry(const std::filesystem::path& file, const std::string& home) {
  // A file that cannot be opened fails the first getline, so it ends like a file without the line.
  std::ifstream in(file);
  std::string line;
  constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=\"";
  while (std::getline(in, line)) {
    // rfind from position 0 matches only at the start of the line, so commented-out or indented
    // entries are passed over. The first match decides, even when its value is unusable.
    if (line.rfind(kKey, 0) != 0) continue;
    const std::size_t close = line.find('"', kKey.size());
    if (close == std::string::npos) return std::nullopt;
    std::string value = line.substr(kKey.size(), close - kKey.size());
    // With home "/home/u", "$HOME/Docs" loses its first 5 characters and becomes "/home/u/Docs".
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    if (!std::filesystem::path(value).is_absolute()) return std::nullopt;
    return std::filesystem::path(value);
  }
  return std::nullopt;
}

}  // namespace

Environment process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    // getenv needs a terminated string, which a string_view does not promise.
    const std::string key(name);
    if (const char* value = std::getenv(key.c_str())) return std::string(value);
    if (name == "HOME") return home_from_password_database();
    return std::nullopt;
  };
}

std::filesystem::path machine_data_dir(const Environment& env) {
  // Taken as it stands: unlike the XDG variables, a relative path is accepted here.
  if (auto value = env(kDataDirVariable); value && !value->empty()) return {*value};
  return std::filesystem::path("/var/lib") / kApplicationIdentifier;
}

base::Expected<std::filesystem::path, std::string> roaming_app_data_dir(const Environment& env) {
  auto base = xdg_base(env, "XDG_DATA_HOME", ".local/share");
  if (!base) return base;
  return *base / kApplicationIdentifier;
}

base::Expected<std::filesystem::path, std::string> cache_base_dir(const Environment& env) {
  return xdg_base(env, "XDG_CACHE_HOME", ".cache");
}

base::Expected<std::filesystem::path, std::string> documents_dir(const Environment& env) {
  auto home = env("HOME");
  // Checked first because xdg_base can succeed on XDG_CONFIG_HOME alone, while both the $HOME
  // expansion and the fallback below need the home folder.
  if (!home || home->empty() || !std::filesystem::path(*home).is_absolute()) {
    return base::unexpected(std::string("the documents folder is unknown: HOME does not hold an absolute path"));
  }
  auto config = xdg_base(env, "XDG_CONFIG_HOME", ".config");
  if (config) {
    if (auto named = documents_entry(*config / "user-dirs.dirs", *home)) return *named;
  }
  return std::filesystem::path(*home) / "Documents";
}

}  // namespace tabulon::platform
