/*
 * Turns a request path into four candidate keys, fetches them in order and returns the first that
 * yields bytes, labelled with a content type. Since the last key is the start page, an unknown
 * path is answered with that page; the result is empty only when that fetch fails too.
 */
#include "shell/assets/page_request.h"

#include <array>
#include <cstring>

#include "base/excerpt.h"
#include "platform/log/log.h"
#include "shell/log_targets.h"

namespace tabulon::shell::assets {
namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool starts_with_bytes(const std::vector<std::uint8_t>& bytes, std::size_t at, std::string_view magic) {
  return bytes.size() >= at + magic.size() && std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
}

}  // namespace

std::optional<ServedPage> serve_page(const AssetProvider& provider, std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  const std::string name = path.empty() ? std::string("index.html") : std::string(path);
  // All leading slashes are gone by now, so "//help" gives "/help", "/help.html",
  // "/help/index.html" and "/index.html".
  const std::array<std::string, 4> candidates{"/" + name, "/" + name + ".html", "/" + name + "/index.html",
                                              std::string("/index.html")};
  for (const std::string& key : candidates) {
    if (auto bytes = provider.fetch(key)) {
      ServedPage page{key, std::move(*bytes), {}};
      // The type follows the key that answered, not the path asked for: a missing "/x.js" answered
      // by "/index.html" is text/html. It reads page.bytes because `bytes` has been moved from.
      page.content_type = content_type_for(page.key, page.bytes);
      return page;
    }
    log::debug(kShellTarget, "asset not found", {{"key", base::excerpt(key)}});
  }
  log::error(kShellTarget, "asset not found for the page request", {{"path", base::excerpt(path)}});
  return std::nullopt;
}

std::string content_type_for(std::string_view key, const std::vector<std::uint8_t>& bytes) {
  struct Kind {
    std::string_view extension;
    std::string_view type;
  };
  // Each extension includes its dot, so none is the end of another (".mjs" does not end in ".js")
  // and the order of the rows does not matter. Matching is case-sensitive.
  static constexpr Kind kKinds[] = {
      {".html", "text/html"},          {".htm", "text/html"},        {".js", "text/javascript"},
      {".mjs", "text/javascript"},     {".css", "text/css"},         {".json", "application/json"},
      {".svg", "image/svg+xml"},       {".png", "image/png"},        {".webp", "image/webp"},
      {".jpg", "image/jpeg"},          {".jpeg", "image/jpeg"},      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},        {".woff", "font/woff"},       {".ttf", "font/ttf"},
      {".txt", "text/plain"},          {".wasm", "application/wasm"},
  };
  for (const Kind& k : kKinds) {
    if (ends_with(key, k.extension)) return std::string(k.type);
  }
  if (starts_with_bytes(bytes, 0, "\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts_with_bytes(bytes, 0, "RIFF") && starts_with_bytes(bytes, 8, "WEBP")) return "image/webp";
  if (starts_with_bytes(bytes, 0, "wOF2")) return "font/woff2";
  return "application/octet-stream";
}

}  // namespace tabulon::shell::assets
