#include "scheme.h"

#include <webkit2/webkit2.h>

#include <string>

namespace host::gtk {
namespace {

constexpr const char* kScheme = "app";

void serve(WebKitURISchemeRequest* request, const AssetSource& assets) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = serve_asset(assets, path != nullptr ? path : "/");
  if (!asset) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // WebKit reads the stream after this function has returned, so the body moves to the heap. The
  // GBytes deletes it when the last reference, by then the stream's, is dropped.
  auto* body = new std::string(std::move(asset->body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
      body);
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  // The content type is set without parameters: "text/html; charset=utf-8" becomes "text/html".
  // Without a semicolon, find gives npos and substr keeps the whole text. The header below carries
  // the full value.
  std::string mime(asset->mime_type.substr(0, asset->mime_type.find(';')));
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy",
                              std::string(kContentSecurityPolicy).c_str());
  soup_message_headers_append(headers, "Content-Type", std::string(asset->mime_type).c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // The response takes ownership of the headers, so they are not released here.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

// The context keeps only the address of `assets`; the cast merely passes it through a gpointer,
// and the callback makes it const again.
void register_app_scheme(const AssetSource& assets) {
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(
      context, kScheme,
      [](WebKitURISchemeRequest* request, gpointer data) {
        serve(request, *static_cast<const AssetSource*>(data));
      },
      const_cast<AssetSource*>(&assets), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

}  // namespace host::gtk
