// Which of the shell's own page operations ("plugin:<group>|<operation>") a page may call, per
// window. The program's commands are outside this table and open to every window of the program.
// Fixed for the life of the process.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"

namespace tabulon::config {

inline constexpr std::string_view kShellOperationPrefix = "plugin:";

struct Grant {
  std::vector<std::string> window_patterns;   // glob patterns matched against the window label
  std::vector<std::string> webview_patterns;  // glob patterns matched against the web view label
  bool local_pages_only = true;               // pages of the program's own assets
};

class PermissionTable {
 public:
  void grant(std::string operation, Grant grant) { grants_[std::move(operation)].push_back(std::move(grant)); }

  // Allowed when one grant's window pattern matches the window's label (or a web view pattern
  // the view's label) for a page of the program's own assets; otherwise the refusal text
  // "Command <operation> not allowed by ACL".
  base::Expected<void, std::string> check(std::string_view operation, std::string_view window_label,
                                          std::string_view webview_label, bool from_own_assets) const;

  std::size_t size() const { return grants_.size(); }
  const std::map<std::string, std::vector<Grant>, std::less<>>& entries() const { return grants_; }

 private:
  std::map<std::string, std::vector<Grant>, std::less<>> grants_;
};

// The program's one capability for the windows "main" and "splashscreen", resolved.
const PermissionTable& window_permissions();

}  // namespace tabulon::config
