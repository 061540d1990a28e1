#include "accounts/skin_check.hpp"

#include "accounts/png_image.hpp"
#include "base/base64.hpp"
#include "base/text.hpp"
#include "base/url.hpp"
#include "config/endpoints.hpp"

namespace skerryclient_lib::skin {

Result<void> validate_skin_png(std::string_view bytes) {
    if (bytes.size() > kMaxSkinBytes) return fail("Skin PNG is unexpectedly large (max 256 KB)");
    if (!png::has_signature(bytes)) return fail("Minecraft skins must be PNG files");
    const auto size = png::header_size(bytes);
    if (!size) return fail("Skin PNG could not be decoded");
    if (size->width != 64 || size->height != 64) return fail("Use a standard 64×64 Minecraft Java skin PNG");
    if (auto image = png::decode_rgba(bytes, 64, 64); !image) return fail("Skin PNG could not be decoded", image.error());
    return {};
}

Result<std::string> upload_variant(std::string_view given) {
    const std::string v = text::ascii_lower(text::trim(given));
    if (v == "classic" || v == "steve" || v == "wide") return std::string("classic");
    if (v == "slim" || v == "alex") return std::string("slim");
    return fail("Skin model must be Classic/Steve or Slim/Alex");
}

std::string stored_variant(std::string_view given) {
    const bool slim = given.size() == 4 &&
                      (text::ascii_equals_ignoring_case(given, "slim") || text::ascii_equals_ignoring_case(given, "alex"));
    return slim ? "slim" : "classic";
}

Result<std::string> decode_padded_base64(std::string_view text) {
    if (text.size() % 4 != 0) return fail("Base64 text is not padded");
    return base64::decode(text, base64::Alphabet::standard);
}

std::string png_data_url(std::string_view bytes) { return std::string(kPngDataUrlPrefix) + base64::encode(bytes); }

namespace {

const endpoints::Role* textures_role() {
    for (const auto& role : endpoints::roles())
        if (role.key == "textures") return &role;
    return nullptr;
}

}  // namespace

bool is_official_texture_url(const url::Url& parsed) {
    if (parsed.scheme != "https" || parsed.host.empty()) return false;
    auto configured = url::parse(endpoints::base("textures"));
    if (configured && configured->host == parsed.host) return true;
    const auto* role = textures_role();
    if (!role) return false;
    for (const auto& host : role->default_hosts)
        if (host == parsed.host) return true;
    return false;
}

std::string texture_fetch_url(const url::Url& parsed) { return endpoints::rewrite(parsed.text); }

std::string upgrade_texture_url(const std::string& url) {
    // Only the real host's plain-HTTP form: an overridden (test) host is reached as configured.
    const auto* role = textures_role();
    if (!role) return url;
    for (const auto& host : role->default_hosts) {
        const std::string prefix = "http://" + host + "/";
        if (url.size() > prefix.size() && url.starts_with(prefix)) return "https://" + url.substr(7);
    }
    return url;
}

}  // namespace skerryclient_lib::skin
