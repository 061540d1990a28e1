// Component commands: the first-run preparation, the in-game UI per profile and for all
// profiles, and the hardware overview.
#include "commands/frame.hpp"
#include "commands/hardware_metadata.hpp"
#include "core/app_state.hpp"
#include "core/profiles.hpp"
#include "runtimes/bootstrap.hpp"
#include "runtimes/companion.hpp"
#include "runtimes/game_ui.hpp"

namespace skerryclient_lib::commands {

namespace {

Reply prepare_launcher_components(Call& call) {
    auto sink = call.events();
    const auto& state = call.state();
    return run_bootstrap(sink, state.paths, state.resource_root, call.args.optional_text("apiBaseUrl"));
}

Reply sync_hud_mods(Call& call) { return sync_hud_mods_inner(call.state().paths, call.state().resource_root); }

// Whether the in-game web UI is wanted: only for a quick-start profile whose own version has a
// companion target; then the call's flag, else the pack's own setting.
bool web_ui_enabled(const models::Profile& profile, std::optional<bool> asked) {
    if (!profile.quick_start) return false;
    if (!companion::has_target(profile.version, profile.mod_loader)) return false;
    if (asked) return *asked;
    if (!profile.quick_start->is_object()) return false;
    auto it = profile.quick_start->find("skerryClientHud");
    return it != profile.quick_start->end() && it->is_boolean() && it->get<bool>();
}

Reply install_hud_mod(Call& call) {
    const auto& state = call.state();
    const auto& id = call.args.text("profileId");
    SKERRY_TRY(profile, profiles::get(state.paths, id));
    if (!profile) return fail("Profile not found");
    const bool enabled = web_ui_enabled(*profile, call.args.optional_flag("quickStartSkerryui"));
    return companion::prepare_game_ui_runtime(state.paths, state.resource_root, id, call.args.text("minecraftVersion"),
                                              call.args.text("modLoader"), enabled, call.args.optional_text("apiBaseUrl"));
}

Reply hardware_metadata_reply(Call& call) {
    // Only the renderer cache folder is taken from the state; everything else is measured now.
    const auto renderers_dir = call.state().paths.renderers_dir;
    return get_hardware_metadata(renderers_dir);
}

}  // namespace

void add_components_commands(CommandTable& table) {
    table.add({.name = "prepare_launcher_components",
               .mode = Mode::async,
               .takes = Takes::state_and_app,
               .params = {{"apiBaseUrl", Kind::optional_text}},
               .transfer = true,
               .body = prepare_launcher_components});
    table.add({.name = "sync_hud_mods", .mode = Mode::async, .takes = Takes::state, .body = sync_hud_mods});
    table.add({.name = "install_hud_mod",
               .mode = Mode::async,
               .takes = Takes::state,
               .params = {{"profileId", Kind::text},
                          {"minecraftVersion", Kind::text},
                          {"modLoader", Kind::text},
                          {"apiBaseUrl", Kind::optional_text},
                          {"quickStartSkerryui", Kind::optional_flag}},
               .downloads = true,
               .body = install_hud_mod});
    table.add({.name = "get_hardware_metadata", .mode = Mode::async, .takes = Takes::state, .body = hardware_metadata_reply});
}

}  // namespace skerryclient_lib::commands
