/*
 * Answers page requests on the program's URI scheme with bytes from an asset provider.
 * Registration hands WebKit a callback and a bare pointer to the provider, and the callback later
 * looks up the requested path there. A found page goes back as an in-memory stream with status 200
 * and its headers; a missing one finishes the request with a not-found error.
 */
#include "shell/desktop/scheme_handler.h"

#include <string>

#include "shell/assets/page_request.h"
#include "shell/desktop/web_window.h"

namespace tabulon::shell::desktop {
namespace {

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto* assets = static_cast<const assets::AssetProvider*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto page = assets::serve_page(*assets, path != nullptr ? path : "");
  if (!page) {
    g_autoptr(GError) error =
        g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found: %s", path != nullptr ? path : "");
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  // Only the bytes are moved out, so `page->content_type` stays usable below. The vector lives on
  // the heap because GBytes points into it without copying; the free function deletes it when the
  // last reference goes, which may be after this function returns.
  auto* bytes = new std::vector<std::uint8_t>(std::move(page->bytes));
  g_autoptr(GBytes) body = g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                            [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
                                            bytes);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(body);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_content_type(response, page->content_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  // The response takes the headers over.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The temporary string supplies a terminated C string that lasts until the call ends; the header
  // list keeps its own copy.
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(assets::kContentSecurityPolicy).c_str());
  soup_message_headers_append(headers, "Content-Type", page->content_type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, const assets::AssetProvider& assets) {
  const std::string scheme(kScheme);
  // The cast only fits the provider through `gpointer`; `serve` reads it back as const. With no
  // destroy notify, WebKit never frees it.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, const_cast<assets::AssetProvider*>(&assets),
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace tabulon::shell::desktop
