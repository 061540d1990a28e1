#include "content/client.hpp"

#include <chrono>

#include "base/text.hpp"
#include "config/endpoints.hpp"
#include "minecraft/download.hpp"
#include "transfer/api_request.hpp"

namespace skerryclient_lib::content {

Result<http::Client> make_client() {
    http::ClientOptions options;
    options.user_agent = std::string(kUserAgent);
    options.connect_timeout = std::chrono::seconds(20);
    // libcurl has one limit for the whole exchange: the reply's 180 s plus the body's 180 s.
    options.total_timeout = std::chrono::seconds(360);
    return http::Client(std::move(options));
}

std::string api_url(std::string_view path_and_query) {
    return endpoints::url("modrinthApi", path_and_query);
}

Result<Json> get_json(http::Client& client, const std::string& url) {
    http::Request request;
    request.url = url;
    std::string body;
    const http::BodySink collect = [&body](std::string_view block) -> Result<void> {
        if (body.size() + block.size() > kMaxApiReplyBytes) return fail("Response body is too large");
        body.append(block);
        return {};
    };
    auto on_headers = [&url](const http::Response& head) -> Result<void> {
        if (!head.ok()) return fail(minecraft::status_error(head.status, url));
        return {};
    };
    SKERRY_TRY(response, api_request::stream(client, request, collect, on_headers));
    if (!response.ok()) return fail(minecraft::status_error(response.status, url));
    auto parsed = parse_json(body);
    if (!parsed) return fail("error decoding response body", std::move(parsed.error()));
    return std::move(*parsed);
}

Result<std::string> project_identifier(std::string_view project_id, std::string_view slug) {
    std::string_view taken = text::trim(project_id);
    if (taken.empty()) taken = text::trim(slug);
    if (taken.empty()) return fail("Invalid Modrinth project identifier");
    for (const char ch : taken) {
        const bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                        ch == '-' || ch == '_';
        if (!ok) return fail("Invalid Modrinth project identifier");
    }
    return std::string(taken);
}

bool is_filter(std::string_view text) {
    return !text::trim(text).empty() && text != "all";
}

std::string json_string_array(std::string_view text) {
    return "[" + Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace) + "]";
}

Result<std::vector<Json>> fetch_project_versions(std::string_view identifier,
                                                 std::string_view minecraft_version,
                                                 const std::optional<std::string>& loader) {
    std::string query;
    auto add = [&query](std::string_view key, std::string_view value) {
        query += query.empty() ? "?" : "&";
        query += std::string(key) + "=" + form_encode(json_string_array(value));
    };
    if (is_filter(minecraft_version)) add("game_versions", minecraft_version);
    if (loader && is_filter(*loader)) add("loaders", *loader);
    SKERRY_TRY(client, make_client());
    const std::string url = api_url("/v2/project/" + std::string(identifier) + "/version" + query);
    SKERRY_TRY(reply, get_json(client, url));
    if (!reply.is_array())
        return fail("error decoding response body", Error("expected a JSON array of releases"));
    return std::vector<Json>(reply.begin(), reply.end());
}

Result<Json> fetch_version(http::Client& client, std::string_view version_id) {
    return get_json(client, api_url("/v2/version/" + http::percent_encode(version_id)));
}

bool is_full_release(const Json& release) {
    if (!release.is_object()) return true;
    auto it = release.find("version_type");
    if (it == release.end() || !it->is_string()) return true;
    return it->get_ref<const std::string&>() == "release";
}

Json value_or(const Json& object, std::string_view key, Json fallback) {
    if (!object.is_object()) return fallback;
    auto it = object.find(key);
    return it == object.end() ? fallback : *it;
}

std::optional<std::string> string_at(const Json& object, std::string_view key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace skerryclient_lib::content
