#pragma once
// The profile, settings and launcher-data commands.
#include "commands/frame.hpp"

namespace skerryclient_lib::commands {

void add_data_commands(CommandTable& table);
void add_profile_commands(CommandTable& table);
void add_settings_commands(CommandTable& table);

}  // namespace skerryclient_lib::commands
