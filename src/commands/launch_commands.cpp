// The game launch area: server ping, presence and the launch itself.
#include "commands/frame.hpp"
#include "commands/game_exit.hpp"
#include "commands/state_lookup.hpp"
#include "core/app_state.hpp"
#include "launch/account_bridge.hpp"
#include "launch/launch_sequence.hpp"
#include "launch/panorama_cache.hpp"
#include "launch/presence.hpp"
#include "launch/server_ping.hpp"

namespace skerryclient_lib::commands {

namespace {

Reply ping_server(Call& call) {
    // 25565 is the standard port of a Minecraft server. An explicit port is used as given.
    auto port = call.args.optional_u16("port").value_or(25565);
    SKERRY_TRY(status, servers::ping(call.args.text("host"), port));
    return status.to_json();
}

// Adapts calls that yield no value: success becomes a null reply and an error moves through
// unchanged.
Reply done(Result<void> r) {
    if (!r) return fail(std::move(r.error()));
    return nullptr;
}

Reply discord_connect(Call& call) {
    const auto& a = call.args;
    // Absent texts become empty strings in the presence config. "applicationId" does not go
    // through this helper, so `connect` can still tell a missing id from an empty one.
    auto text = [&](const char* key) { return a.optional_text(key).value_or(""); };
    presence::ConnectArgs args{
        .application_id = a.optional_text("applicationId"),
        .config = {.large_image_key = text("largeImageKey"),
                   .large_image_text = text("largeImageText"),
                   .small_image_key = text("smallImageKey"),
                   .small_image_text = text("smallImageText"),
                   .button_label = text("buttonLabel"),
                   .button_url = text("buttonUrl")},
    };
    return done(presence::connect(call.state(), args));
}

// The values fill `ExitMarks` by position, in the order intent, complete, crash. Swapping two
// would still compile, but `exit_is_expected` would then judge exits wrongly.
ExitMarks bridge_marks(const account_bridge::AccountBridge& bridge) {
    return {bridge.exit_intent(), bridge.exit_complete(), bridge.exit_crash()};
}

// Collects the arguments, finds the state and hands both to the launch sequence. Optional
// arguments stay optional, so the sequence itself sees which ones the page left out.
Reply launch_game(Call& call) {
    const auto& a = call.args;
    launch::LaunchArgs args{
        .profile_id = a.text("profileId"),
        .version = a.text("version"),
        .java_path = a.text("javaPath"),
        .memory = a.u32("memory"),
        .mod_loader = a.optional_text("modLoader"),
        .server_address = a.optional_text("serverAddress"),
        .server_port = a.optional_u16("serverPort"),
        .multiplayer_servers = a.optional_json("multiplayerServers"),
        .client_api_base_url = a.optional_text("clientApiBaseUrl"),
        .quick_start_skerryui = a.optional_flag("quickStartSkerryui"),
    };
    // The command is registered with the app only, so the state is looked up here and its absence
    // answered with an error naming the command. The result is kept in a local because the launch
    // works on a reference into it.
    auto state = managed_state(call.app());
    if (!state) return fail(state_not_managed(call.command()));
    return done(launch::launch_game_inner(*state, call.app(), args, launch::default_launch_services(state->paths)));
}

Reply preload_panorama(Call& call) {
    // The type asked for here must be exactly the one the "assets" parser stores in its
    // `std::any`; otherwise the stored list cannot be taken out again.
    const auto& assets = call.args.records<std::vector<panorama::PreloadAsset>>("assets");
    SKERRY_TRY(result, panorama::preload_panorama_assets_inner(call.state().paths, assets));
    return result;
}

}  // namespace

// Besides filling the table, this connects the account bridge to the exit check, so it has to run
// before a game's end is judged.
void add_launch_commands(CommandTable& table) {
    table.add({.name = "preload_panorama_assets",
               .mode = Mode::async,
               .takes = Takes::state,
               .params = {{"assets", Kind::records,
                           [](const Json& v) -> Result<std::any> {
                               // Parses the list while the arguments are being read, so malformed
                               // assets produce an error here and `preload_panorama` only sees a
                               // finished vector.
                               SKERRY_TRY(list, panorama::assets_from_json(v));
                               return std::any(std::move(list));
                           }}},
               .body = preload_panorama});
    // Each name and kind mirrors a read in `launch_game`; a new launch argument needs an entry
    // here, a field in `LaunchArgs` and a read in the body.
    table.add({.name = "launch_game",
               .mode = Mode::async,
               .takes = Takes::app,
               .params = {{"profileId", Kind::text},
                          {"version", Kind::text},
                          {"javaPath", Kind::text},
                          {"memory", Kind::u32},
                          {"modLoader", Kind::optional_text},
                          {"serverAddress", Kind::optional_text},
                          {"serverPort", Kind::optional_u16},
                          {"multiplayerServers", Kind::optional_json},
                          {"clientApiBaseUrl", Kind::optional_text},
                          {"quickStartSkerryui", Kind::optional_flag}},
               .launch_flag = true,
               .downloads = true,
               .body = launch_game});
    // Until this runs, a bridge shows no marks, and even an exit the companion announced with code
    // 1 would be stored as a crash.
    set_exit_marks_reader(&bridge_marks);
    // All texts are optional, matching the empty defaults in `discord_connect`.
    table.add({.name = "discord_connect",
               .takes = Takes::state,
               .params = {{"applicationId", Kind::optional_text},
                          {"largeImageKey", Kind::optional_text},
                          {"largeImageText", Kind::optional_text},
                          {"smallImageKey", Kind::optional_text},
                          {"smallImageText", Kind::optional_text},
                          {"buttonLabel", Kind::optional_text},
                          {"buttonUrl", Kind::optional_text}},
               .body = discord_connect});
    // Both texts are required here, unlike those of "discord_connect".
    table.add({.name = "discord_set_playing",
               .takes = Takes::state,
               .params = {{"version", Kind::text}, {"loader", Kind::text}},
               .body = [](Call& call) -> Reply {
                   return done(presence::set_playing(call.state(), call.args.text("version"),
                                                     call.args.text("loader")));
               }});
    table.add({.name = "discord_set_launcher", .takes = Takes::state, .body = [](Call& call) -> Reply {
                   return done(presence::set_launcher(call.state()));
               }});
    table.add({.name = "discord_disconnect", .takes = Takes::state, .body = [](Call& call) -> Reply {
                   return done(presence::disconnect(call.state()));
               }});
    // Asynchronous because it waits for a remote server; it uses no launcher state.
    table.add({.name = "ping_minecraft_server",
               .mode = Mode::async,
               .params = {{"host", Kind::text}, {"port", Kind::optional_u16}},
               .body = ping_server});
}

}  // namespace skerryclient_lib::commands
