// The application's static description: identity, package version, the two window entries and
// the default window icon. Every value is a constant of the program; building it reads nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/folders.h"

namespace tabulon::config {

// The reverse-domain identifier that names the per-application folders and the single instance.
inline constexpr std::string_view kIdentifier = platform::kApplicationIdentifier;
inline constexpr std::string_view kProductTitle = "Tabulon | Celvora Technology Inc";

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // "rc.1", empty when absent
  std::string build;        // build metadata, empty when absent

  // "major.minor.patch[-pre][+build]"; nothing for a text that is not a semantic version.
  static std::optional<SemanticVersion> parse(std::string_view text);
  std::string display() const;
  bool operator==(const SemanticVersion&) const = default;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string description;
  std::string authors;
};

// One window entry; sizes in logical pixels. Settings not listed keep the shell's defaults.
struct WindowConfig {
  std::string label;
  std::string url;  // page inside the embedded assets
  std::string title;
  int width = 800;
  int height = 600;
  bool center = false;
  bool resizable = true;
  bool decorations = true;
  bool create = true;  // the shell creates it when the event loop is ready
};

// 32 × 32 straight-alpha RGBA, rows top to bottom.
struct WindowIcon {
  int width = 32;
  int height = 32;
  std::span<const std::uint8_t> rgba;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;  // "main" first, then "splashscreen"

  // The first entry with exactly this label.
  const WindowConfig* window(std::string_view label) const;
};

AppConfig application_config();
PackageInfo package_info();
WindowIcon default_window_icon();

// "Tabulon | Celvora Technology Inc | v" followed by the version's display form.
std::string main_window_title(const SemanticVersion& version);

}  // namespace tabulon::config
