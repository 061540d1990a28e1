/*
 * Builds Discord activities and sends them over one IPC client kept in AppState. connect,
 * set_playing, set_launcher and disconnect each hold the presence lock for as long as they use the
 * state, Discord calls included, so they do not overlap. connect stores the configuration and
 * opens the client; set_playing and set_launcher then reuse both and fail with a "not connected"
 * error when there is no client.
 */
#include "launch/presence.hpp"

#include <chrono>
#include <cstdlib>
#include <limits>

#include "base/text.hpp"
#include "core/app_state.hpp"

#ifndef SKERRYCLIENT_DISCORD_APP_ID
#define SKERRYCLIENT_DISCORD_APP_ID ""
#endif
#ifndef SKERRYCLIENT_SITE_URL
#define SKERRYCLIENT_SITE_URL ""
#endif

namespace skerryclient_lib::presence {

std::string default_application_id() {
    return SKERRYCLIENT_DISCORD_APP_ID;
}
std::string site_url() {
    return SKERRYCLIENT_SITE_URL;
}

namespace {

constexpr const char* not_configured =
    "Discord Rich Presence is not configured. Set discordApplicationId in skerryclient-config.js or "
    "SKERRYCLIENT_DISCORD_APP_ID while building SkerryClient.";
constexpr const char* not_connected = "Discord Rich Presence is not connected";

std::string trimmed(std::string_view s) {
    return std::string(text::trim(s));
}

// Used only to compare two addresses; the button keeps the address as it was entered.
std::string strip_slashes(std::string_view s) {
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    return std::string(s);
}

// A system clock set before 1970 would give a negative count, which is raised to 0.
std::int64_t now_ms() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

// Creates the state on first use, so callers need no null test. The result refers into the slot,
// so the caller must hold the lock while using it.
PresenceState& state_of(std::shared_ptr<PresenceState>& slot) {
    if (!slot) slot = std::make_shared<PresenceState>();
    return *slot;
}

// The start time is the launcher's own, so coming back from a game does not restart the elapsed
// time.
Json launcher_activity(const AppState& app, const PresenceConfig& config) {
    return build_activity("Browsing SkerryClient", "Choosing a profile", app.started_at_ms, config,
                          site_url());
}

}  // namespace

std::string loader_display_name(std::string_view loader) {
    auto word = text::ascii_lower(text::trim(loader));
    if (word == "forge") return "Forge";
    if (word == "fabric") return "Fabric";
    if (word == "neoforge") return "NeoForge";
    return "Vanilla";
}

// Blank settings are left out entirely: no empty assets object or buttons array is sent. An image
// text counts only together with its image key. The buttons number from none to two, with the
// user's own first.
Json build_activity(const std::string& details, const std::string& state, std::int64_t start_ms,
                    const PresenceConfig& config, const std::string& site) {
    Json activity = {{"details", details}, {"state", state}, {"timestamps", {{"start", start_ms}}}};
    Json assets = Json::object();
    auto add_image = [&](const std::string& key, const std::string& text, const char* key_name,
                         const char* text_name) {
        auto k = trimmed(key);
        if (k.empty()) return;
        assets[key_name] = k;
        if (auto t = trimmed(text); !t.empty()) assets[text_name] = t;
    };
    add_image(config.large_image_key, config.large_image_text, "large_image", "large_text");
    add_image(config.small_image_key, config.small_image_text, "small_image", "small_text");
    if (!assets.empty()) activity["assets"] = assets;

    Json buttons = Json::array();
    auto label = trimmed(config.button_label);
    auto url = trimmed(config.button_url);
    bool user_button = !label.empty() && !url.empty();
    // The label is cut to 32 characters, the address is not. Both must be non-blank for the button
    // to appear.
    if (user_button)
        buttons.push_back({{"label", std::string(text::truncate_chars(label, 32))}, {"url", url}});
    // Letter case and trailing slashes are ignored, so a user button that already leads to the
    // site does not get a second one beside it.
    bool same_as_site =
        user_button && text::ascii_equals_ignoring_case(strip_slashes(url), strip_slashes(site));
    if (!same_as_site && !site.empty()) buttons.push_back({{"label", "Try SkerryClient"}, {"url", site}});
    if (!buttons.empty()) activity["buttons"] = buttons;
    return activity;
}

// The application id comes from the argument, else the environment, else the build setting; the
// first that is not blank wins. It is needed even when a client exists, but is used only to open a
// new connection.
Result<void> connect(AppState& app, const ConnectArgs& args) {
    std::string id = args.application_id ? trimmed(*args.application_id) : std::string();
    if (id.empty()) {
        const char* env = std::getenv("SKERRYCLIENT_DISCORD_APP_ID");
        if (env && !text::trim(env).empty()) id = env;
    }
    if (id.empty()) id = default_application_id();
    if (id.empty()) return fail(not_configured);

    auto slot = app.presence.lock();
    auto& presence = state_of(*slot);
    // Stored before any connection attempt, so the new settings remain in place even if that
    // attempt fails.
    presence.config = args.config;
    auto activity = launcher_activity(app, presence.config);
    // An existing client is tried first. If it refuses the update it is closed and dropped, and
    // control goes on to a fresh connection.
    if (presence.client) {
        if (presence.client->set_activity(activity)) return {};
        (void)presence.client->close();
        presence.client.reset();
    }
    auto client = DiscordIpc::connect(id);
    if (!client) return fail("Could not connect to Discord: " + client.error().message());
    if (auto sent = (*client)->set_activity(activity); !sent) {
        (void)(*client)->close();
        return fail("Could not set Discord activity: " + sent.error().message());
    }
    // Reached only after Discord took the first activity, so a client that failed on it is not
    // kept.
    presence.client = std::move(*client);
    return {};
}

Result<void> set_playing(AppState& app, const std::string& version, const std::string& loader) {
    auto slot = app.presence.lock();
    auto& presence = state_of(*slot);
    // Set once per playing period, so repeated calls keep the same start. It is recorded before
    // the connection test, so a call made while disconnected still fixes the start time.
    if (!presence.playing_since_ms) presence.playing_since_ms = now_ms();
    auto activity =
        build_activity("Playing Minecraft", "Minecraft " + version + " \u2022 " + loader_display_name(loader),
                       *presence.playing_since_ms, presence.config, site_url());
    if (!presence.client) return fail(not_connected);
    if (auto sent = presence.client->set_activity(activity); !sent)
        return fail("Could not update Discord activity: " + sent.error().message());
    return {};
}

Result<void> set_launcher(AppState& app) {
    auto slot = app.presence.lock();
    auto& presence = state_of(*slot);
    // Cleared even when not connected, so that the next set_playing begins a new period.
    presence.playing_since_ms.reset();
    auto activity = launcher_activity(app, presence.config);
    if (!presence.client) return fail(not_connected);
    if (auto sent = presence.client->set_activity(activity); !sent)
        return fail("Could not update Discord activity: " + sent.error().message());
    return {};
}

Result<void> disconnect(AppState& app) {
    auto slot = app.presence.lock();
    auto& presence = state_of(*slot);
    // Moving the client out first leaves the state disconnected even if closing fails. With no
    // client this is a success. The null activity clears the display, and its result is ignored
    // because the connection is closed next anyway.
    auto client = std::move(presence.client);
    if (!client) return {};
    (void)client->set_activity(nullptr);
    if (auto closed = client->close(); !closed)
        return fail("Could not close Discord IPC: " + closed.error().message());
    return {};
}

}  // namespace skerryclient_lib::presence
