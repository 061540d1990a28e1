// The launcher window, the native pickers and the system opener.
#include "commands/frame.hpp"

namespace skerryclient_lib::commands {

void add_window_commands(CommandTable&) {}

}  // namespace skerryclient_lib::commands
