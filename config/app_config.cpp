/*
 * Builds the launcher's fixed configuration in code and checks its version text with a small
 * semantic version parser. parse_semver() cuts the build and pre-release parts off the end, then
 * reads the three numbers; both make_ functions pass kVersion through it, so a malformed constant
 * comes back as an error. Nothing here keeps changing state: each call builds a new value that the
 * caller owns, and find_window() searches such a value.
 */
#include "app_config.hpp"

#include <cctype>
#include <charconv>

namespace skerryclient_lib::app_config {

#ifndef SKERRYCLIENT_UPDATER_PUBKEY
// minisign public key, base64: the key comment line and the key line.
#define SKERRYCLIENT_UPDATER_PUBKEY                                                                 \
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDdBM0Y1QjE0RTI5QzhEMDEKUldRQmpaeml" \
    "GRnM5ZWlaMnNXeEJ6TUZ6MkhWdUxRd1BtOUIzTjlwQlJrVmNxU2RGcEdQY2tNRlUK"
#endif

std::string_view updater_pubkey() { return SKERRYCLIENT_UPDATER_PUBKEY; }

namespace {

// Accepts "0" but not "" or "01". from_chars takes no sign or space and reports a number too large
// for 64 bits; comparing `end` rejects trailing characters, as in "1x".
bool parse_number(std::string_view part, std::uint64_t& out) {
    if (part.empty() || (part.size() > 1 && part[0] == '0')) return false;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), out);
    return ec == std::errc() && end == part.data() + part.size();
}

bool valid_identifiers(std::string_view text) {
    if (text.empty()) return false;
    std::size_t start = 0;
    // The bound includes text.size() so that a trailing dot is caught: after "a." the next start
    // is 2, equal to the size, and the empty part found there is refused.
    while (start <= text.size()) {
        auto dot = text.find('.', start);
        auto part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (part.empty()) return false;
        for (char c : part)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return true;
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
    const std::string error = "Invalid version \"" + std::string(text) + "\"";
    SemVer v;
    // The build part must go first, because it may itself contain a dash: in "1.2.3+a-b" the dash
    // belongs to the build and does not start a pre-release.
    auto plus = text.find('+');
    if (plus != std::string_view::npos) {
        v.build = std::string(text.substr(plus + 1));
        if (!valid_identifiers(v.build)) return fail(error);
        text = text.substr(0, plus);
    }
    auto dash = text.find('-');
    if (dash != std::string_view::npos) {
        v.pre = std::string(text.substr(dash + 1));
        if (!valid_identifiers(v.pre)) return fail(error);
        text = text.substr(0, dash);
    }
    std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
    for (int i = 0; i < 3; ++i) {
        auto dot = text.find('.');
        if ((i < 2) != (dot != std::string_view::npos)) return fail(error);
        if (!parse_number(text.substr(0, dot), *fields[i])) return fail(error);
        text = i < 2 ? text.substr(dot + 1) : std::string_view{};
    }
    return v;
}

Result<PackageInfo> make_package_info() {
    SKERRY_TRY(version, parse_semver(kVersion));
    return PackageInfo{std::string(kProductName), version, "Varnel",
                       "SkerryClient - optimized Minecraft Java launcher", "skerryclient"};
}

Result<AppConfig> make_app_config() {
    AppConfig c;
    c.product_name = std::string(kProductName);
    c.version = std::string(kVersion);
    SKERRY_CHECK(parse_semver(c.version));
    c.identifier = std::string(kIdentifier);
    c.dev_url = "http://localhost:1420/";
    c.frontend_dist = "../frontend/dist";

    WindowConfig main;
    main.label = "main";
    main.url = "index.html";
    main.title = "SkerryClient";
    main.width = 1280;
    main.height = 800;
    main.min_width = 1024;
    main.min_height = 680;
    main.center = true;
    main.visible = false;
    main.background_color = Rgba{0, 0, 0, 255};
    // The list receives a copy, so a field set on `main` after this line would not reach the
    // configuration.
    c.windows.push_back(main);

    c.security.asset_protocol.enabled = true;
    c.security.asset_protocol.scope = {"$HOME/Library/Application Support/SkerryClient/**", "$APPDATA/**",
                                       "$RESOURCE/**"};
    c.bundle_icons = {"icons/icon.png"};
    c.plugins = Json::object();
    c.plugins["updater"] = Json{{"endpoints", Json::array()},
                                {"pubkey", std::string(updater_pubkey())},
                                {"windows", Json{{"installMode", "passive"}}}};
    return c;
}

// The pointer leads into `config.windows`: it is valid only while that configuration lives and its
// window list is unchanged. The first match wins.
const WindowConfig* find_window(const AppConfig& config, std::string_view label) {
    for (const auto& w : config.windows)
        if (w.label == label) return &w;
    return nullptr;
}

}  // namespace skerryclient_lib::app_config
