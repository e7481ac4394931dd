// The application context: everything the desktop shell needs before its event loop starts, all
// constant (configuration, package information, window icon, permission table, the pages).
#pragma once

#include <memory>

#include "config/application_config.h"
#include "config/window_permissions.h"
#include "shell/assets/asset_provider.h"

namespace tabulon::shell {

struct AppContext {
  config::AppConfig config;
  config::PackageInfo package;
  config::WindowIcon icon;
  const config::PermissionTable* permissions = nullptr;
  std::unique_ptr<assets::AssetProvider> assets;
};

AppContext generate_context(std::unique_ptr<assets::AssetProvider> assets);
// The context with the pages compiled into the program.
AppContext load_context();

// Builds the context on a thread of its own with an 8 MiB stack and waits for it. A thread that
// cannot be created is fatal ("unable to create thread with 8MiB stack").
AppContext load_context_on_large_stack();

}  // namespace tabulon::shell
