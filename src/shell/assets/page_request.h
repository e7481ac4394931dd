// How a web view's request for one of the program's pages is answered from the asset provider:
// the path's lookup fall-backs, the content type and the Content Security Policy sent with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/assets/asset_provider.h"

namespace tabulon::shell::assets {

struct ServedPage {
  std::string key;  // the entry that answered, e.g. "/index.html"
  std::vector<std::uint8_t> bytes;
  std::string content_type;
};

// `path` as the request carries it ("/", "/splashscreen", "/assets/x.js"). Tries "/" + path, then
// + ".html", then + "/index.html", then "/index.html"; an empty path is "index.html". Nothing when
// all four miss. Each miss is logged at debug level.
std::optional<ServedPage> serve_page(const AssetProvider& provider, std::string_view path);

// By extension, else by the content's signature (PNG, WebP, WOFF2), else octet-stream.
std::string content_type_for(std::string_view key, const std::vector<std::uint8_t>& bytes);

// The pages load everything from the program itself; the one outside address is the local camera
// stream. Inline styles stay allowed for the components' computed styles; no inline script.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob: http://127.0.0.1:9000; font-src 'self'; connect-src 'self'; "
    "object-src 'none'; base-uri 'none'; form-action 'none'; frame-src 'none'; frame-ancestors 'none'";

}  // namespace tabulon::shell::assets
