// The Linux folders the program keeps its files in. Every function takes the environment it reads
// as a parameter, so tests can point them at temporary folders.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"

namespace tabulon::platform {

inline constexpr std::string_view kApplicationIdentifier = "com.celvora.tabulon";
// Overrides the machine-wide data folder, for tests and portable installs.
inline constexpr std::string_view kDataDirVariable = "TABULON_DATA_DIR";

// One environment setting by name; absent when unset.
using Environment = std::function<std::optional<std::string>(std::string_view name)>;

// The process's environment. HOME falls back to the user's entry in the password database.
Environment process_environment();

// The machine-wide data folder: $TABULON_DATA_DIR when set and not empty, else
// /var/lib/<identifier>. Only named here; nothing is created.
std::filesystem::path machine_data_dir(const Environment& env);

// The per-user application-data folder (where older versions kept the database):
// $XDG_DATA_HOME/<identifier>, or ~/.local/share/<identifier> when XDG_DATA_HOME is unset, empty
// or relative. Fails with a reason when no home folder is known.
base::Expected<std::filesystem::path, std::string> roaming_app_data_dir(const Environment& env);

// The per-user cache base: $XDG_CACHE_HOME, or ~/.cache, by the same rules.
base::Expected<std::filesystem::path, std::string> cache_base_dir(const Environment& env);

// The user's documents folder as xdg-user-dirs names it: XDG_DOCUMENTS_DIR in
// $XDG_CONFIG_HOME/user-dirs.dirs (or ~/.config/user-dirs.dirs), "$HOME/…" or an absolute path;
// ~/Documents when the file does not name one. Only named here; nothing is created. Fails with a
// reason when no home folder is known.
base::Expected<std::filesystem::path, std::string> documents_dir(const Environment& env);

}  // namespace tabulon::platform
