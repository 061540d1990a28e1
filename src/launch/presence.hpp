#pragma once
// Discord Rich Presence: what the player is doing, shown in the Discord client.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"
#include "launch/discord_ipc.hpp"

namespace skerryclient_lib {
struct AppState;
}

namespace skerryclient_lib::presence {

// Build settings; -DSKERRYCLIENT_DISCORD_APP_ID=… and -DSKERRYCLIENT_SITE_URL=… set them. Without a
// site URL there is no site button.
std::string default_application_id();
std::string site_url();

struct PresenceConfig {
    std::string large_image_key = {};
    std::string large_image_text = {};
    std::string small_image_key = {};
    std::string small_image_text = {};
    std::string button_label = {};
    std::string button_url = {};
};

struct PresenceState {
    std::optional<std::int64_t> playing_since_ms;
    PresenceConfig config;
    std::unique_ptr<DiscordIpc> client;
};

// Display name of a loader word: "Forge", "Fabric", "NeoForge", else "Vanilla".
std::string loader_display_name(std::string_view loader);

// The activity Discord receives: texts, start time, assets and buttons.
Json build_activity(const std::string& details, const std::string& state, std::int64_t start_ms,
                    const PresenceConfig& config, const std::string& site);

struct ConnectArgs {
    std::optional<std::string> application_id;
    PresenceConfig config;
};

Result<void> connect(AppState& app, const ConnectArgs& args);
Result<void> set_playing(AppState& app, const std::string& version, const std::string& loader);
Result<void> set_launcher(AppState& app);
Result<void> disconnect(AppState& app);

}  // namespace skerryclient_lib::presence
