// Game installation commands: install, verify, repair and the version lists.
#include "commands/frame.hpp"
#include "core/app_state.hpp"
#include "core/settings.hpp"
#include "minecraft/install.hpp"
#include "minecraft/repair.hpp"
#include "minecraft/verify.hpp"
#include "minecraft/version_list.hpp"

namespace skerryclient_lib::commands {

namespace {

// Worked out anew for each command from the launcher's paths and hardware; all commands here that
// touch installed files go through it, so they agree on the folder.
std::filesystem::path game_dir(Call& call) { return settings::game_directory(call.state().paths, call.state().hardware); }

// Read when the install starts, so a changed setting applies to the next one.
std::size_t concurrency(Call& call) {
    return settings::download_concurrency(settings::load(call.state().paths, call.state().hardware));
}

// Progress goes out through the event sink while the install runs; the reply itself is only null
// or the error.
Reply download_version(Call& call) {
    auto sink = call.events();
    SKERRY_CHECK(minecraft::install_version(sink, game_dir(call), call.args.text("versionId"), concurrency(call)));
    return nullptr;
}

// Takes the same inputs as the download, but the repair's own result is the reply.
Reply repair_profile_integrity(Call& call) {
    auto sink = call.events();
    return minecraft::repair_version(sink, game_dir(call), call.args.text("versionId"), concurrency(call));
}

// Needs neither sink nor concurrency, which is why it is registered with the state alone.
Reply verify_profile_integrity(Call& call) { return minecraft::verify_version(game_dir(call), call.args.text("versionId")); }

Reply get_version_manifest(Call&) { return minecraft::version_manifest(); }

// Starts as an array, so with nothing installed the page gets [] and not null.
Reply get_installed_versions(Call& call) {
    OrderedJson rows = OrderedJson::array();
    for (const auto& row : minecraft::installed_versions(game_dir(call))) rows.push_back(row.to_json());
    return rows;
}

}  // namespace

// Download and repair call `call.events()` and are registered with `Takes::state_and_app`; a body
// that starts to use events needs its `takes` changed too. "versionId" is listed without a kind,
// and the bodies read it as text.
void add_install_commands(CommandTable& table) {
    table.add({.name = "download_version",
               .mode = Mode::async,
               .takes = Takes::state_and_app,
               .params = {{"versionId"}},
               .transfer = true,
               .body = download_version});
    table.add({.name = "repair_profile_integrity",
               .mode = Mode::async,
               .takes = Takes::state_and_app,
               .params = {{"versionId"}},
               .transfer = true,
               .body = repair_profile_integrity});
    table.add({.name = "verify_profile_integrity",
               .mode = Mode::async,
               .takes = Takes::state,
               .params = {{"versionId"}},
               .body = verify_profile_integrity});
    // The body ignores its `Call`, so no `takes` is given.
    table.add({.name = "get_version_manifest", .mode = Mode::async, .body = get_version_manifest});
    table.add({.name = "get_installed_versions",
               .mode = Mode::async,
               .takes = Takes::state,
               .body = get_installed_versions});
}

}  // namespace skerryclient_lib::commands
