#include "shell/gtk/gtk_schemes.hpp"

#include <cstring>
#include <fstream>
#include <iterator>

#include "shell/asset_server.hpp"
#include "shell/logging.hpp"

namespace skerryclient_lib::shell::gtk {

namespace {

void finish_error(WebKitURISchemeRequest* request, int code, const std::string& message) {
    GError* error = g_error_new_literal(G_IO_ERROR, code, message.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void finish_bytes(WebKitURISchemeRequest* request, std::string body, const std::string& mime) {
    auto* copy = new std::string(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(copy->data(), copy->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, copy);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(copy->size()));
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

void serve_app(WebKitURISchemeRequest* request, gpointer data) {
    const auto* app = static_cast<const Application*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (!is_app_url(uri) || !app->context().assets) return finish_error(request, G_IO_ERROR_NOT_FOUND, "Not found");
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto served = serve_asset(*app->context().assets, path ? path : "/");
    if (!served) return finish_error(request, G_IO_ERROR_FAILED, served.error().message());
    finish_bytes(request, std::move(served->body), served->mime);
}

void serve_local_file(WebKitURISchemeRequest* request, gpointer data) {
    const auto* scope = static_cast<const AssetScope*>(data);
    const char* raw = webkit_uri_scheme_request_get_path(request);
    char* decoded = raw ? g_uri_unescape_string(raw, nullptr) : nullptr;
    std::string path = decoded ? decoded : "";
    g_free(decoded);
    if (path.empty() || !scope->allows(path)) {
        logging::warn("skerryclient_lib::shell", "asset scheme refused " + path);
        return finish_error(request, G_IO_ERROR_PERMISSION_DENIED, "asset path is not allowed by the scope");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return finish_error(request, G_IO_ERROR_NOT_FOUND, "Not found");
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    finish_bytes(request, std::move(body), mime_for_path(path));
}

}  // namespace

bool is_app_url(const char* uri) {
    if (!uri) return false;
    const std::size_t n = std::strlen(kAppOrigin);
    return std::strncmp(uri, kAppOrigin, n) == 0 && (uri[n] == '/' || uri[n] == '\0');
}

void register_schemes(WebKitWebContext* context, const Application& app, const AssetScope& scope) {
    webkit_web_context_register_uri_scheme(context, kAppScheme, serve_app, const_cast<Application*>(&app), nullptr);
    webkit_web_context_register_uri_scheme(context, "asset", serve_local_file, const_cast<AssetScope*>(&scope),
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    for (const char* scheme : {kAppScheme, "asset"}) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }
}

}  // namespace skerryclient_lib::shell::gtk
