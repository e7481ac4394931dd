// The application configuration and the windows' permission table.
#include <gtest/gtest.h>

#include <string>

#include "config/application_config.h"
#include "config/window_permissions.h"

namespace tabulon::config {
namespace {

TEST(WindowEntries, MainFirstThenTheSplashCreatedAtStart) {
  const AppConfig config = application_config();
  ASSERT_EQ(config.windows.size(), 2u);
  EXPECT_EQ(config.windows[0].label, "main");
  // Compares addresses: the lookup returns a pointer into config.windows, not a copy, so it is
  // good only while config lives. The next line shows that labels match by exact case and that an
  // unknown one gives null.
  EXPECT_EQ(config.window("splashscreen"), &config.windows[1]);
  EXPECT_EQ(config.window("Main"), nullptr);

  const WindowConfig& main = config.windows[0];
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(std::tie(main.width, main.height), std::make_tuple(1280, 720));
  EXPECT_TRUE(main.center && main.resizable && main.decorations);
  // The entry for main is present but marked not to be created from it, unlike the splash below.
  EXPECT_FALSE(main.create);

  const WindowConfig& splash = config.windows[1];
  EXPECT_EQ(splash.url, "splashscreen.html");
  EXPECT_EQ(std::tie(splash.width, splash.height), std::make_tuple(675, 280));
  EXPECT_TRUE(splash.center && splash.create);
  EXPECT_FALSE(splash.resizable || splash.decorations);
  EXPECT_EQ(splash.title, "Tabulon | Celvora Technology Inc");
  EXPECT_EQ(config.identifier, "com.celvora.tabulon");
}

TEST(PackageVersion, TitleCarriesTheDisplayedVersion) {
  const PackageInfo package = package_info();
  EXPECT_EQ(package.version, (SemanticVersion{1, 2, 5, "", ""}));
  EXPECT_EQ(main_window_title(package.version), "Tabulon | Celvora Technology Inc | v1.2.5");
  EXPECT_EQ(main_window_title(*SemanticVersion::parse("2.0.0-rc.1")), "Tabulon | Celvora Technology Inc | v2.0.0-rc.1");
  // Build metadata after the plus sign survives parsing and display, as does the pre-release part.
  EXPECT_EQ(SemanticVersion::parse("1.0.0-beta.2+exp.sha.5114f85")->display(), "1.0.0-beta.2+exp.sha.5114f85");
}

TEST(PackageVersion, RejectsTextsThatAreNotSemanticVersions) {
  // Each text breaks the grammar in its own way, such as a missing or fourth number, a leading
  // zero in "01.2.5", a letter for a number, nothing after the hyphen or plus, or an empty
  // identifier between the dots of "rc..1".
  for (const char* text : {"1.2", "1.2.5.1", "01.2.5", "1.2.x", "1.2.5-", "1.2.5+", "1..5", "", "1.2.5-rc..1"}) {
    EXPECT_FALSE(SemanticVersion::parse(text).has_value()) << text;
  }
}

TEST(WindowIcon, IsRgbaOf32By32WithATransparentBorder) {
  const WindowIcon icon = default_window_icon();
  // 32 * 32 pixels of 4 bytes make 4096. This has to stop the test on a mismatch, since the loop
  // indexes the buffer without checking.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  bool any_opaque = false;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      // Alpha is the fourth byte of a pixel, rows running from the top: for x = 31, y = 31 the
      // index is (31 * 32 + 31) * 4 + 3 = 4095, the last byte.
      const std::uint8_t alpha = icon.rgba[static_cast<std::size_t>((y * 32 + x) * 4 + 3)];
      if (x == 0 || y == 0 || x == 31 || y == 31) {
        EXPECT_EQ(alpha, 0) << x << "," << y;
      }
      // Without this an icon that is transparent throughout would pass the border check.
      any_opaque = any_opaque || alpha == 255;
    }
  }
  EXPECT_TRUE(any_opaque);
}

struct PermissionCase {
  const char* name;
  const char* operation;
  const char* window;
  // Whether the request comes from the program's own page. The rows main_centres and remote_page
  // differ in this alone, and only the first is allowed.
  bool own_page;
  bool allowed;
};

class Permissions : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(Permissions, DecideByOperationAndWindow) {
  const PermissionCase& c = GetParam();
  // Both label arguments get the same name, so a row varies just the operation, the window and the
  // origin of the page.
  auto checked = window_permissions().check(c.operation, c.window, c.window, c.own_page);
  EXPECT_EQ(checked.has_value(), c.allowed);
  if (!c.allowed) {
    // The refusal names the operation but not the window or the reason, so an unknown operation
    // and a wrong window read alike.
    EXPECT_EQ(checked.error(), std::string("Command ") + c.operation + " not allowed by ACL");
  }
}

// The name of each row becomes part of the test's name, so it has to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, Permissions,
    ::testing::Values(PermissionCase{"main_centres", "plugin:window|center", "main", true, true},
                      PermissionCase{"splash_sets_size", "plugin:window|set_size", "splashscreen", true, true},
                      PermissionCase{"main_may_not_close", "plugin:window|close", "main", true, false},
                      PermissionCase{"main_may_not_set_title", "plugin:window|set_title", "main", true, false},
                      PermissionCase{"splash_may_not_show", "plugin:window|show", "splashscreen", true, false},
                      PermissionCase{"autostart_listed_but_nobody", "plugin:autostart|enable", "main", true, false},
                      PermissionCase{"dialogs_refused_main", "plugin:dialog|open", "main", true, false},
                      PermissionCase{"dialogs_refused_splash", "plugin:dialog|message", "splashscreen", true, false},
                      PermissionCase{"shell_open", "plugin:shell|open", "main", true, true},
                      PermissionCase{"event_listen", "plugin:event|listen", "splashscreen", true, true},
                      PermissionCase{"other_window", "plugin:window|center", "settings", true, false},
                      PermissionCase{"label_is_exact", "plugin:window|center", "main2", true, false},
                      PermissionCase{"remote_page", "plugin:window|center", "main", false, false},
                      PermissionCase{"single_instance_has_no_entry", "plugin:single-instance|focus", "main", true,
                                     false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PermissionTable, ResolvesNinetyFourOperationsWithOneGrantEach) {
  const PermissionTable& table = window_permissions();
  EXPECT_EQ(table.size(), 94u);
  std::size_t allowed_for_main = 0;
  for (const auto& [operation, grants] : table.entries()) {
    EXPECT_EQ(grants.size(), 1u) << operation;
    // Being listed is not being allowed: of the 94 operations, 3 are refused to main even from its
    // own page. A change to the permissions may need both totals adjusted.
    if (table.check(operation, "main", "main", true)) ++allowed_for_main;
  }
  EXPECT_EQ(allowed_for_main, 91u);
}

}  // namespace
}  // namespace tabulon::config
