// Settings and game-directory commands.
#include "commands/data_commands.hpp"
#include "core/app_state.hpp"
#include "core/file_helpers.hpp"
#include "core/settings.hpp"
#include "core/storage.hpp"

namespace skerryclient_lib::commands {

namespace {

Json migration_event(const char* stage, const char* message) { return Json{{"message", message}, {"stage", stage}}; }

Reply get_settings(Call& call) { return settings::load(call.state().paths, call.state().hardware); }

// Stored as sent: the next load lays the defaults under whatever is there.
Reply save_settings(Call& call) {
    SKERRY_CHECK(fs::write_json_atomic(call.state().paths.settings_file, call.args.json("settings")));
    return nullptr;
}

Reply change_game_directory(Call& call) {
    call.emit("migration-progress", migration_event("copying", "Copying Minecraft data safely\u2026"));
    SKERRY_TRY(moved_to, settings::change_game_directory(call.state().paths, call.state().hardware,
                                                         call.args.text("newPath")));
    call.emit("migration-progress", migration_event("complete", "Game directory migration complete"));
    return moved_to;
}

Reply get_game_dir_size(Call& call) {
    const auto dir = settings::game_directory(call.state().paths, call.state().hardware);
    return directory_size(dir);
}

}  // namespace

void add_settings_commands(CommandTable& table) {
    table.add({.name = "get_settings", .mode = Mode::async, .takes = Takes::state, .body = get_settings});
    table.add({.name = "save_settings",
               .mode = Mode::async,
               .takes = Takes::state,
               .params = {{"settings", Kind::json}},
               .body = save_settings});
    table.add({.name = "change_game_directory",
               .mode = Mode::async,
               .takes = Takes::state_and_app,
               .params = {{"newPath"}},
               .body = change_game_directory});
    table.add({.name = "get_game_dir_size", .mode = Mode::async, .takes = Takes::state, .body = get_game_dir_size});
}

}  // namespace skerryclient_lib::commands
