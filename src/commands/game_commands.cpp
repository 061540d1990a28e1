// The running game: whether it runs, stopping it, how it ended, its log and its folder.
#include "commands/frame.hpp"

namespace skerryclient_lib::commands {

void add_game_commands(CommandTable&) {}

}  // namespace skerryclient_lib::commands
