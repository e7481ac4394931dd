// Serves the program's pages under its own URI scheme, registered secure and CORS-enabled, from
// the asset provider, with the Content Security Policy. Main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/assets/asset_provider.h"

namespace tabulon::shell::desktop {

// `assets` must outlive the web context.
void register_page_scheme(WebKitWebContext* context, const assets::AssetProvider& assets);

}  // namespace tabulon::shell::desktop
