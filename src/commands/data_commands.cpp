// Launcher-data commands, and the registration of the profile and settings commands.
#include "commands/data_commands.hpp"

#include "core/app_state.hpp"
#include "core/data_directory.hpp"
#include "core/partial_downloads.hpp"

namespace skerryclient_lib::commands {

namespace {

Reply clear_partial_downloads(Call& call) { return remove_partial_downloads(call.state().paths); }

}  // namespace

void add_data_commands(CommandTable& table) {
    add_profile_commands(table);
    add_settings_commands(table);
    table.add({.name = "clear_partial_downloads",
               .mode = Mode::async,
               .takes = Takes::state,
               .body = clear_partial_downloads});
}

}  // namespace skerryclient_lib::commands
