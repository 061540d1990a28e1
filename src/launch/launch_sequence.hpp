#pragma once
// Everything between the press of Play and the running game.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "core/hardware.hpp"
#include "core/paths.hpp"
#include "launch/account_bridge.hpp"
#include "launch/bridge_commit.hpp"
#include "launch/companion_config.hpp"
#include "launch/launch_records.hpp"
#include "launch/renderer_fallback.hpp"
#include "shell/invoke.hpp"

namespace skerryclient_lib {
struct AppState;
}

namespace skerryclient_lib::launch {

struct LaunchArgs {
    std::string profile_id;
    std::string version;
    std::string java_path;
    std::uint32_t memory = 0;
    std::optional<std::string> mod_loader = {};
    std::optional<std::string> server_address = {};
    std::optional<std::uint16_t> server_port = {};
    std::optional<Json> multiplayer_servers = {};
    std::optional<std::string> client_api_base_url = {};
    std::optional<bool> quick_start_skerryui = {};
};

// What the launch takes from the Java, loader, accounts, skin, renderer and companion parts. The
// defaults are what this build can do by itself; each is replaced as those parts arrive.
struct LaunchServices {
    // The executable of an installed runtime suited to the version and loader.
    std::function<Result<std::string>(const paths::AppPaths&, const std::string& version,
                                      const std::string& loader)>
        automatic_java;
    // Whether the loader's profile for the version is installed (loader in lower case).
    std::function<bool(const std::filesystem::path& game_dir, const std::string& version,
                       const std::string& loader)>
        loader_installed;
    // The accounts document with its tokens.
    std::function<Json(const paths::AppPaths&)> load_accounts;
    account_bridge::StageSkin prepare_offline_skin;
    std::function<bool(const std::string& version, const std::string& loader)> has_companion_target;
    std::function<std::vector<RendererAttempt>(const paths::AppPaths&, const std::string& mode,
                                               const hardware::HardwareInfo&, const std::string& version)>
        renderer_candidates;
    std::function<void(const paths::AppPaths&, const std::string& version, const hardware::HardwareInfo&,
                       const std::string& renderer_id)>
        remember_renderer;
    std::function<Result<std::string>(const std::filesystem::path& cache_dir)> secure_cache_key;
    // A read of the key secure_cache_key would find in the keychain, without its writes. The
    // keychain's round trips are slow, so the read runs beside the preparation; when it finds
    // nothing usable, secure_cache_key runs in its place as before.
    std::function<std::optional<std::string>()> stored_cache_key;
    // The look at the machine of each launch, in two parts: everything but the Java banner, which
    // the launch needs at once, and the banner ("java -version", the slow part), which runs beside
    // the rest of the preparation and completes the record before it is stored.
    std::function<hardware::HardwareInfo()> detect_hardware;
    std::function<std::string()> detect_java;
    std::function<Result<companion::DeviceIdentity>()> machine_identity;
    account_bridge::AccountMethods bridge_methods;
    StartParts start;
    WatchLimits watch;
};

// The launch as this build wires it, for the launcher at `paths`.
LaunchServices default_launch_services(const paths::AppPaths& paths);

// The first element of the document's "accounts" that is an object whose "id" text is `id`.
std::optional<Json> find_account_by_id(const Json& document, std::string_view id);

Result<void> launch_game_inner(AppState& state, shell::AppHandle app, const LaunchArgs& args,
                               const LaunchServices& services);

}  // namespace skerryclient_lib::launch
