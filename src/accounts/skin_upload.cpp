#include "accounts/skin_upload.hpp"

#include "accounts/http_fetch.hpp"
#include "accounts/skin_check.hpp"
#include "base/text.hpp"
#include "base/url.hpp"
#include "base/uuid.hpp"
#include "config/endpoints.hpp"
#include "core/storage.hpp"

namespace skerryclient_lib::skin {

namespace {

namespace stdfs = std::filesystem;

constexpr const char* kSessionExpired = "Microsoft session expired. Reconnect the account and try again.";
// Replies of the services are small; anything past this is not a profile.
constexpr std::size_t kMaxReplyBytes = 4 * 1024 * 1024;

std::string bearer(const std::string& token) { return "Bearer " + token; }

std::string refusal_detail(const Fetched& reply) {
    if (auto parsed = parse_json(reply.body))
        if (auto message = api_error_message(*parsed)) return *message;
    return std::string(text::truncate_chars(reply.body, 220));
}

struct ProfileTexts {
    const char* not_sent;
    const char* refused;
};

Result<Json> read_profile(http::Client& client, const std::string& token, const ProfileTexts& texts) {
    auto reply = fetch_capped(client,
                              request_of("GET", endpoints::url("minecraftServices", "/minecraft/profile"),
                                         {{"Authorization", bearer(token)}}),
                              kMaxReplyBytes);
    if (!reply) return fail(texts.not_sent, reply.error());
    if (reply->status >= 400) return fail(texts.refused);
    auto parsed = parse_json(reply->body);
    if (reply->over_cap || !parsed) return fail("Minecraft profile response was invalid");
    return std::move(*parsed);
}

}  // namespace

std::string skin_upload_form(const std::string& boundary, const std::string& variant, std::string_view png,
                           const std::string& file_name) {
    std::string quoted;
    for (char c : file_name) quoted += (c == '"' || c == '\r' || c == '\n') ? '_' : c;
    std::string body;
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"variant\"\r\n\r\n" + variant + "\r\n";
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + quoted +
            "\"\r\nContent-Type: image/png\r\n\r\n";
    body.append(png);
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

namespace {

Result<std::string> read_chosen_file(const std::string& file_path) {
    std::error_code ec;
    if (!stdfs::is_regular_file(stdfs::status(file_path, ec))) return fail("Choose a skin PNG file first");
    // The size check comes first anyway: a huge file is refused without reading it.
    const auto size = stdfs::file_size(file_path, ec);
    if (!ec && size > kMaxSkinBytes) return fail("Skin PNG is unexpectedly large (max 256 KB)");
    auto bytes = fs::read_file_bytes(file_path);
    if (!bytes) return fail("Could not read " + file_path);
    return std::move(*bytes);
}

bool blank(const std::string& token) { return text::trim(token).empty(); }

}  // namespace

std::optional<std::string> active_texture_url(const Json& profile) {
    if (!profile.is_object()) return std::nullopt;
    auto skins = profile.find("skins");
    if (skins == profile.end() || !skins->is_array() || skins->empty()) return std::nullopt;
    const Json* chosen = &(*skins)[0];
    for (const auto& entry : *skins) {
        if (!entry.is_object()) continue;
        auto state = entry.find("state");
        if (state != entry.end() && state->is_string() && state->get_ref<const std::string&>() == "ACTIVE") {
            chosen = &entry;
            break;
        }
    }
    if (!chosen->is_object()) return std::nullopt;
    auto url = chosen->find("url");
    if (url == chosen->end() || !url->is_string()) return std::nullopt;
    return url->get<std::string>();
}

std::optional<std::string> api_error_message(const Json& body) {
    if (!body.is_object()) return std::nullopt;
    if (auto message = body.find("errorMessage"); message != body.end())
        return message->is_string() ? std::optional(message->get<std::string>()) : std::nullopt;
    if (auto error = body.find("error"); error != body.end() && error->is_string()) return error->get<std::string>();
    return std::nullopt;
}

Result<std::string> upload_skin_png(const std::string& access_token, std::string_view png, std::string_view variant,
                                    const std::string& upload_file_name) {
    if (blank(access_token)) return fail(kSessionExpired);
    SKERRY_TRY(sent_variant, upload_variant(variant));
    SKERRY_CHECK(validate_skin_png(png));

    const std::string boundary = "skerryclient-" + uuid::Uuid::new_v4().simple();
    auto client = client_with(std::chrono::seconds(15), std::chrono::seconds(60));
    auto request = request_of("POST", endpoints::url("minecraftServices", "/minecraft/profile/skins"),
                              {{"Authorization", bearer(access_token)},
                               {"Content-Type", "multipart/form-data; boundary=" + boundary}});
    request.body = skin_upload_form(boundary, sent_variant, png, upload_file_name);
    auto reply = fetch_capped(client, request, kMaxReplyBytes);
    if (!reply) return fail("Could not upload skin to Minecraft Services", reply.error());
    if (reply->status < 200 || reply->status > 299)
        return fail("Minecraft skin upload failed (" + status_text(reply->status) + "): " + refusal_detail(*reply));
    const Json answer = parse_json(reply->body).value_or(Json(nullptr));
    if (auto url = active_texture_url(answer)) return *url;

    SKERRY_TRY(profile, read_profile(client, access_token,
                                     {"Skin uploaded, but the Minecraft profile could not be refreshed",
                                      "Skin uploaded, but Minecraft profile refresh failed"}));
    if (auto url = active_texture_url(profile)) return *url;
    return fail("Skin uploaded, but Minecraft did not return the active skin URL");
}

Result<std::string> upload_microsoft_skin(const std::string& access_token, const std::string& file_path,
                                          std::string_view variant) {
    std::error_code ec;
    if (!stdfs::is_regular_file(stdfs::status(file_path, ec))) return fail("Choose a skin PNG file first");
    const std::string name = stdfs::path(file_path).filename().string();
    const std::size_t dot = name.rfind('.');
    const bool png_name = dot != std::string::npos && dot != 0 && text::is_valid_utf8(name.substr(dot + 1)) &&
                          text::ascii_equals_ignoring_case(name.substr(dot + 1), "png");
    if (!png_name) return fail("Minecraft skins must be PNG files");
    SKERRY_TRY(bytes, read_chosen_file(file_path));
    return upload_skin_png(access_token, bytes, variant, text::is_valid_utf8(name) ? name : "skerryclient-skin.png");
}

Result<std::string> upload_microsoft_skin_url(const std::string& access_token, const std::string& skin_url,
                                              std::string_view variant) {
    auto parsed = url::parse(skin_url);
    if (!parsed) return fail("Skin URL is invalid");
    if (!is_official_texture_url(*parsed)) return fail("Remote skins may only be loaded from the official Minecraft texture CDN");
    auto client = client_with(std::chrono::seconds(10), std::chrono::seconds(30));
    // Past the skin limit the check below refuses it anyway; nothing more is read.
    auto reply = fetch_capped(client, request_of("GET", texture_fetch_url(*parsed)), kMaxSkinBytes);
    if (!reply) return fail("Could not download the Minecraft skin", reply.error());
    if (reply->status >= 400) return fail("Minecraft skin download failed");
    return upload_skin_png(access_token, reply->body, variant, "skerryclient-catalog-skin.png");
}

Result<std::string> upload_microsoft_skin_data_url(const std::string& access_token, const std::string& data_url,
                                                   std::string_view variant) {
    if (!data_url.starts_with(kPngDataUrlPrefix)) return fail("Skin data must be a PNG data URL");
    auto bytes = decode_padded_base64(std::string_view(data_url).substr(kPngDataUrlPrefix.size()));
    if (!bytes) return fail("Skin PNG data is invalid", bytes.error());
    return upload_skin_png(access_token, *bytes, variant, "skerryclient-skin.png");
}

Result<Json> set_microsoft_cape(const std::string& access_token, const std::optional<std::string>& cape_id) {
    if (blank(access_token)) return fail(kSessionExpired);
    auto client = client_with(std::chrono::seconds(15), std::chrono::seconds(30));
    const std::string url = endpoints::url("minecraftServices", "/minecraft/profile/capes/active");
    const std::string trimmed = cape_id ? std::string(text::trim(*cape_id)) : std::string();
    http::Request request = request_of(trimmed.empty() ? "DELETE" : "PUT", url, {{"Authorization", bearer(access_token)}});
    if (!trimmed.empty()) {
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = Json{{"capeId", trimmed}}.dump();
    }
    auto reply = fetch_capped(client, request, kMaxReplyBytes);
    if (!reply) return fail("Could not update the active Minecraft cape", reply.error());
    if (reply->status < 200 || reply->status > 299)
        return fail("Minecraft cape update failed (" + status_text(reply->status) + "): " + refusal_detail(*reply));
    return read_profile(client, access_token,
                        {"Cape updated, but the Minecraft profile could not be refreshed",
                         "Cape updated, but Minecraft profile refresh failed"});
}

Result<std::string> read_skin_data_url(const std::string& file_path) {
    SKERRY_TRY(bytes, read_chosen_file(file_path));
    SKERRY_CHECK(validate_skin_png(bytes));
    return png_data_url(bytes);
}

}  // namespace skerryclient_lib::skin
