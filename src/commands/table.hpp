#pragma once
// The one command table of the program, built on first use.
#include "commands/frame.hpp"

namespace skerryclient_lib::commands {

const CommandTable& command_table();

}  // namespace skerryclient_lib::commands
