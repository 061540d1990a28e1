#include "commands/table.hpp"

namespace skerryclient_lib::commands {

// Each area declares its commands in src/commands/<area>_commands.cpp as
// `void add_<area>_commands(CommandTable&)`; list it here, one line per area.
#define SKERRY_COMMAND_AREAS(X) \
    X(game)                     \
    X(window)                   \
    X(status)                   \
    X(data)                     \
    X(install)                  \
    X(launch)                   \
    X(account)                  \
    X(java)                     \
    X(components)               \
    X(mods)                     \
    X(loader)                   \
    X(quickstart)               \
    X(content)                  \
    X(service)                  \
    X(dispatcher)

#define SKERRY_DECLARE_AREA(area) void add_##area##_commands(CommandTable& table);
SKERRY_COMMAND_AREAS(SKERRY_DECLARE_AREA)
#undef SKERRY_DECLARE_AREA

const CommandTable& command_table() {
    static const CommandTable table = [] {
        CommandTable t;
#define SKERRY_ADD_AREA(area) add_##area##_commands(t);
        SKERRY_COMMAND_AREAS(SKERRY_ADD_AREA)
#undef SKERRY_ADD_AREA
        return t;
    }();
    return table;
}

}  // namespace skerryclient_lib::commands
