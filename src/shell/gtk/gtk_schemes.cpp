#include "shell/gtk/gtk_schemes.hpp"

#include <cstring>
#include <optional>

#include "shell/asset_server.hpp"
#include "shell/byte_range.hpp"
#include "shell/gtk/slice_stream.hpp"
#include "base/logging.hpp"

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

// The file is streamed from its open handle, so its size and its bytes come from one file even
// if the path is replaced meanwhile.
void serve_file(WebKitURISchemeRequest* request, const std::string& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    GFileInputStream* in = g_file_read(file, nullptr, nullptr);
    g_object_unref(file);
    if (!in) return finish_error(request, G_IO_ERROR_NOT_FOUND, "Not found");
    GFileInfo* info = g_file_input_stream_query_info(in, G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, nullptr);
    const auto size = static_cast<std::uint64_t>(info ? g_file_info_get_size(info) : 0);
    if (info) g_object_unref(info);

    SoupMessageHeaders* asked = webkit_uri_scheme_request_get_http_headers(request);
    const char* range = asked ? soup_message_headers_get_one(asked, "Range") : nullptr;
    const ByteRangeAnswer answer = answer_range(range ? std::optional<std::string_view>(range) : std::nullopt, size);

    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Accept-Ranges", "bytes");
    // The app's own pages may read the file (a cross-origin fetch); no other origin may.
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", kAppOrigin);
    soup_message_headers_append(headers, "Access-Control-Expose-Headers", "Content-Range, Accept-Ranges");
    std::uint64_t first = 0, length = size;
    int status = 200;
    const char* reason = "OK";
    if (answer.kind != ByteRangeAnswer::Kind::Whole) {
        soup_message_headers_append(headers, "Content-Range", content_range(answer, size).c_str());
        first = answer.first;
        length = answer.length;
        status = answer.kind == ByteRangeAnswer::Kind::Slice ? 206 : 416;
        reason = status == 206 ? "Partial Content" : "Range Not Satisfiable";
    }
    if (first > 0 && !g_seekable_seek(G_SEEKABLE(in), static_cast<goffset>(first), G_SEEK_SET, nullptr, nullptr)) {
        soup_message_headers_unref(headers);
        g_object_unref(in);
        return finish_error(request, G_IO_ERROR_FAILED, "Could not read " + path);
    }
    // Capped at the size announced, so a file that grows meanwhile still matches its length.
    GInputStream* body = slice_stream_new(G_INPUT_STREAM(in), length);
    g_object_unref(in);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, static_cast<gint64>(length));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
    webkit_uri_scheme_response_set_content_type(response, mime_for_path(path).c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(body);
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
    serve_file(request, path);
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
