#include "accounts/skin_library.hpp"

#include "accounts/http_fetch.hpp"
#include "accounts/offline_identity.hpp"
#include "accounts/png_image.hpp"
#include "accounts/skin_check.hpp"
#include "base/text.hpp"
#include "base/url.hpp"
#include "config/endpoints.hpp"
#include "core/storage.hpp"

namespace skerryclient_lib::skin {

namespace {

constexpr std::size_t kMaxLookupBytes = 1024 * 1024;
constexpr std::size_t kMaxHeadTextureBytes = 2 * 1024 * 1024;
// HD skins are at most a few times 64 wide; a larger header is not a skin.
constexpr std::uint32_t kMaxHeadTextureSide = 2048;

Json default_library() { return Json{{"accounts", Json::object()}}; }

bool is_profile_id(std::string_view id) {
    if (id.size() != 32) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

http::Headers no_cache() { return {{"Cache-Control", "no-cache, no-store, max-age=0"}, {"Pragma", "no-cache"}}; }

png::Image scaled_region(const png::Image& source, std::uint32_t x0, std::uint32_t y0) {
    png::Image out = png::Image::blank(128, 128);
    for (std::uint32_t y = 0; y < 128; ++y)
        for (std::uint32_t x = 0; x < 128; ++x) {
            const std::uint32_t sx = x0 + x / 16, sy = y0 + y / 16;
            if (sx >= source.width || sy >= source.height) continue;
            const std::uint8_t* p = source.pixel(sx, sy);
            std::copy(p, p + 4, out.pixel(x, y));
        }
    return out;
}

void draw_over(png::Image& face, const png::Image& hat) {
    for (std::size_t i = 0; i < face.rgba.size(); i += 4) {
        // The two ends exactly: no rounding may change a pixel the hat leaves or covers whole.
        if (hat.rgba[i + 3] == 0) continue;
        if (hat.rgba[i + 3] == 255) {
            std::copy(&hat.rgba[i], &hat.rgba[i] + 4, &face.rgba[i]);
            continue;
        }
        const double at = hat.rgba[i + 3] / 255.0, af = face.rgba[i + 3] / 255.0;
        const double a = at + af * (1 - at);
        if (a <= 0) {
            for (int c = 0; c < 4; ++c) face.rgba[i + c] = 0;
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            const double ct = hat.rgba[i + c] / 255.0, cf = face.rgba[i + c] / 255.0;
            face.rgba[i + c] = static_cast<std::uint8_t>((ct * at + cf * af * (1 - at)) / a * 255.0);
        }
        face.rgba[i + 3] = static_cast<std::uint8_t>(a * 255.0);
    }
}

}  // namespace

Json read_account_skin_library(const paths::AppPaths& paths, const std::string& account_id) {
    const Json library = fs::read_json(paths.skin_library_file, default_library());
    std::string escaped;
    for (char c : account_id) escaped += c == '~' ? std::string("~0") : c == '/' ? std::string("~1") : std::string(1, c);
    try {
        const Json::json_pointer pointer("/accounts/" + escaped);
        if (library.contains(pointer) && library.at(pointer).is_array()) return library.at(pointer);
    } catch (const Json::exception&) {
        // A pointer the id cannot form names nothing.
    }
    return Json::array();
}

Result<void> write_account_skin_library(const paths::AppPaths& paths, const std::string& account_id, const Json& skins) {
    if (!skins.is_array()) return fail("Skin library must be an array");
    if (skins.size() > kMaxLibrarySkins) return fail("Saved skin library supports at most 8 skins per account");
    Json library = fs::read_json(paths.skin_library_file, default_library());
    if (!library.is_object()) library = Json::object();
    if (!library.contains("accounts") || !library["accounts"].is_object()) library["accounts"] = Json::object();
    library["accounts"][account_id] = skins;
    return fs::write_json_atomic(paths.skin_library_file, library);
}

Result<Json> resolve_public_player_skin(const std::string& username) {
    const std::string name(text::trim(username));
    if (!accounts::is_valid_player_name(name))
        return fail("Minecraft username must be 3–16 letters, numbers, or underscores");
    auto client = client_with(std::chrono::seconds(10), std::chrono::seconds(20));

    auto lookup = fetch_capped(client,
                               request_of("GET", endpoints::url("minecraftServices", "/minecraft/profile/lookup/name/" + name),
                                          no_cache()),
                               kMaxLookupBytes);
    if (!lookup) return fail("Could not resolve the Minecraft username", lookup.error());
    if (lookup->status >= 400) return fail("Minecraft username was not found");
    auto found = parse_json(lookup->body);
    if (lookup->over_cap || !found) return fail("Minecraft username lookup returned invalid data");
    if (!found->is_object() || !found->contains("id") || !(*found)["id"].is_string())
        return fail("Minecraft username lookup did not return a UUID");
    const std::string id = (*found)["id"];
    // The id goes into a URL path: only the 32 hex digits a profile id has.
    if (!is_profile_id(id)) return fail("Minecraft username lookup did not return a UUID");
    const std::string reported = (*found).contains("name") && (*found)["name"].is_string() ? (*found)["name"].get<std::string>() : name;

    auto session = fetch_capped(
        client, request_of("GET", endpoints::url("sessionServer", "/session/minecraft/profile/" + id), no_cache()),
        kMaxLookupBytes);
    if (!session) return fail("Could not fetch the public Minecraft skin", session.error());
    if (session->status >= 400) return fail("Minecraft session profile request failed");
    auto profile = parse_json(session->body);
    if (session->over_cap || !profile) return fail("Minecraft session profile returned invalid data");

    const Json* textures = nullptr;
    if (profile->is_object() && profile->contains("properties") && (*profile)["properties"].is_array())
        for (const auto& property : (*profile)["properties"])
            if (property.is_object() && property.contains("name") && property["name"] == "textures") {
                textures = &property;
                break;
            }
    if (!textures || !textures->contains("value") || !(*textures)["value"].is_string())
        return fail("Minecraft profile did not expose a public skin texture");
    auto decoded = decode_padded_base64((*textures)["value"].get<std::string>());
    if (!decoded) return fail("Minecraft skin texture metadata was invalid");
    auto metadata = parse_json(*decoded);
    if (!metadata) return fail("Minecraft skin texture metadata could not be decoded");

    const Json::json_pointer skin_pointer("/textures/SKIN");
    if (!metadata->contains(skin_pointer)) return fail("Minecraft profile does not currently have a custom skin");
    const Json& skin = metadata->at(skin_pointer);
    if (!skin.is_object() || !skin.contains("url") || !skin["url"].is_string())
        return fail("Minecraft skin texture did not contain a URL");
    std::string variant = "classic";
    const Json::json_pointer model_pointer("/metadata/model");
    if (skin.contains(model_pointer) && skin.at(model_pointer).is_string()) {
        const auto& model = skin.at(model_pointer).get_ref<const std::string&>();
        if (model.size() == 4 && text::ascii_equals_ignoring_case(model, "slim")) variant = "slim";
    }
    return Json{{"skinUrl", upgrade_texture_url(skin["url"].get<std::string>())},
                {"username", reported},
                {"uuid", id},
                {"variant", variant}};
}

Result<std::string> render_skin_head_data_url(const std::string& skin_url) {
    auto parsed = url::parse(skin_url);
    if (!parsed) return fail("Skin URL is invalid");
    if (!is_official_texture_url(*parsed)) return fail("Avatar textures must come from the official Minecraft texture CDN");
    auto client = client_with(std::chrono::seconds(8), std::chrono::seconds(20));
    auto reply = fetch_capped(client, request_of("GET", texture_fetch_url(*parsed)), kMaxHeadTextureBytes);
    if (!reply) return fail("Could not download the Minecraft skin texture", reply.error());
    if (reply->status >= 400) return fail("Minecraft skin texture request failed");
    if (reply->over_cap) return fail("Minecraft skin could not be decoded");
    auto image = png::decode_rgba(reply->body, kMaxHeadTextureSide, kMaxHeadTextureSide);
    if (!image) return fail("Minecraft skin could not be decoded", image.error());
    if (image->width < 48 || image->height < 16) return fail("Minecraft skin has an unsupported size");
    png::Image head = scaled_region(*image, 8, 8);
    draw_over(head, scaled_region(*image, 40, 8));
    auto encoded = png::encode_rgba(head);
    if (!encoded) return fail("Could not encode Minecraft head PNG", encoded.error());
    return png_data_url(*encoded);
}

}  // namespace skerryclient_lib::skin
