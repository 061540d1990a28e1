#pragma once
// The account area's commands come in two files; both are registered by add_account_commands.
#include "commands/frame.hpp"

namespace skerryclient_lib::commands {

void add_account_skin_commands(CommandTable& table);

}  // namespace skerryclient_lib::commands
