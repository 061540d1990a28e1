// Launcher-data commands, and the registration of the profile and settings commands.
#include "commands/data_commands.hpp"

#include "accounts/keyring.hpp"
#include "content/leftovers.hpp"
#include "core/app_state.hpp"
#include "core/data_directory.hpp"

namespace skerryclient_lib::commands {

namespace {

Reply clear_partial_downloads(Call& call) {
    return content::clear_partial_downloads(call.state().paths);
}

// The keychain items go first: once accounts.json is wiped nothing names them any more.
Reply clear_data_directory(Call& call) {
    const auto paths = call.state().paths;
    accounts::clear_secure_tokens(paths);
    SKERRY_CHECK(paths::clear_root(paths));
    return nullptr;
}

}  // namespace

void add_data_commands(CommandTable& table) {
    add_profile_commands(table);
    add_settings_commands(table);
    table.add({.name = "clear_partial_downloads",
               .mode = Mode::async,
               .takes = Takes::state,
               .body = clear_partial_downloads});
    table.add({.name = "clear_data_directory",
               .mode = Mode::async,
               .takes = Takes::state,
               .body = clear_data_directory});
}

}  // namespace skerryclient_lib::commands
