/*
 * A table from operation name to grants is filled once, on first use, and afterwards only read. A
 * check looks the exact name up and then needs one grant that fits both the page's origin and one
 * of its labels. Whatever the table does not grant is refused.
 */
#include "config/window_permissions.h"

#include <fnmatch.h>

#include <initializer_list>

#include "base/excerpt.h"

namespace tabulon::config {
namespace {

bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
  // fnmatch needs null-terminated text, which a string view does not promise, hence the copy. It
  // returns 0 for a match, and a pattern without wildcards has to equal the whole label. An empty
  // pattern list matches nothing.
  const std::string text(label);
  for (const std::string& pattern : patterns) {
    if (fnmatch(pattern.c_str(), text.c_str(), 0) == 0) return true;
  }
  return false;
}

// Stores a copy of the grant under each full name, such as "plugin:event|emit". Naming an
// operation twice adds a second grant beside the first, which can widen access but not narrow it.
void grant_group(PermissionTable& table, std::string_view group, std::initializer_list<std::string_view> operations,
                 const Grant& grant) {
  for (const std::string_view op : operations) {
    table.grant(std::string(kShellOperationPrefix) + std::string(group) + "|" + std::string(op), grant);
  }
}

PermissionTable build() {
  PermissionTable table;
  // Window patterns, no web view patterns, own pages only: with this grant the window label alone
  // decides.
  const Grant windows{{"main", "splashscreen"}, {}, true};
  // The core default sets.
  grant_group(table, "app",
              {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "version",
               "shell_version"},
              windows);
  grant_group(table, "event", {"emit", "emit_to", "listen", "unlisten"}, windows);
  grant_group(table, "image", {"from_bytes", "from_path", "new", "rgba", "size"}, windows);
  grant_group(table, "menu",
              {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
               "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
               "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
               "set_text", "text"},
              windows);
  grant_group(table, "path",
              {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
              windows);
  grant_group(table, "resources", {"close"}, windows);
  grant_group(table, "tray",
              {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
               "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
              windows);
  grant_group(table, "webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"},
              windows);
  grant_group(table, "window",
              {"available_monitors", "center", "current_monitor", "cursor_position", "get_all_windows",
               "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
               "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
               "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point",
               "outer_position", "outer_size", "primary_monitor", "scale_factor", "set_size", "theme", "title"},
              windows);
  // The system shell's open permission.
  grant_group(table, "shell", {"open"}, windows);
  // Resolved from a grant that names no window and no web view: listed, allowed to nobody.
  grant_group(table, "autostart", {"disable", "enable", "is_enabled"}, Grant{{}, {}, true});
  return table;
}

}  // namespace

base::Expected<void, std::string> PermissionTable::check(std::string_view operation, std::string_view window_label,
                                                         std::string_view webview_label, bool from_own_assets) const {
  // The map's transparent comparison lets the lookup use the view directly, without building a
  // string.
  const auto it = grants_.find(operation);
  if (it != grants_.end()) {
    for (const Grant& g : it->second) {
      // Origin comes before labels: a page from elsewhere is passed over even when it is shown in
      // the "main" window.
      if (g.local_pages_only && !from_own_assets) continue;
      // One matching label in one grant is enough, so the order of the grants has no effect. The
      // autostart grant has both lists empty and can never get past this line.
      if (any_matches(g.window_patterns, window_label) || any_matches(g.webview_patterns, webview_label)) return {};
    }
  }
  // An operation that is not listed and one that is listed but not granted to this caller get the
  // same form of refusal.
  return base::unexpected("Command " + base::excerpt(operation) + " not allowed by ACL");
}

const PermissionTable& window_permissions() {
  // The language runs this initialisation once even when several threads arrive together, and the
  // reference stays valid until the process ends.
  static const PermissionTable table = build();
  return table;
}

}  // namespace tabulon::config
