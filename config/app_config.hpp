#pragma once
// The application's compiled-in configuration: identity, package information, the one window the
// shell creates, the security settings and the plugins' configuration. Constant for the run.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::app_config {

inline constexpr std::string_view kProductName = "SkerryClient";
inline constexpr std::string_view kVersion = "1.3.14";
inline constexpr std::string_view kIdentifier = "com.varnel.skerryclient";

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre;    // after "-", empty when none
    std::string build;  // after "+", empty when none
    bool operator==(const SemVer&) const = default;
};

// Strict semantic version: three numbers without leading zeros, optional pre-release and build.
Result<SemVer> parse_semver(std::string_view text);

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string crate_name;  // the short package name
};

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

struct WindowConfig {
    std::string label;
    std::string url;
    std::string title;
    int width = 800;
    int height = 600;
    std::optional<int> min_width, min_height;
    std::optional<int> max_width, max_height;
    std::optional<int> x, y;
    bool center = false;
    bool visible = true;
    bool resizable = true;
    bool maximizable = true;
    bool closable = true;
    bool fullscreen = false;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool decorations = true;
    bool zoom_hotkeys_enabled = false;
    std::optional<Rgba> background_color;
};

struct AssetProtocol {
    bool enabled = false;
    // Glob patterns over absolute paths; "$HOME", "$APPDATA" and "$RESOURCE" are placeholders.
    std::vector<std::string> scope;
};

struct SecurityConfig {
    std::optional<std::string> csp;  // none: pages are served without a policy
    AssetProtocol asset_protocol;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string dev_url;      // the development server, used only by development builds
    std::string frontend_dist;
    std::vector<WindowConfig> windows;
    SecurityConfig security;
    std::vector<std::string> bundle_icons;
    Json plugins;  // plugin name -> its configuration
};

// The updater's public key. Public by nature; a deployment replaces it at build time.
std::string_view updater_pubkey();

// Builds the configuration; fails only when a constant text does not parse.
Result<AppConfig> make_app_config();
Result<PackageInfo> make_package_info();

// The configured window with that label, or nullptr.
const WindowConfig* find_window(const AppConfig& config, std::string_view label);

}  // namespace skerryclient_lib::app_config
