/*
 * Looks up the command an invocation names and passes the whole call on to it.
 */
#include "commands/dispatch.hpp"

#include "commands/table.hpp"

namespace skerryclient_lib::ipc {

bool invoke_dispatch(shell::Invocation invocation) {
    const auto& name = invocation.command;
    // A command whose name falls outside 8 to 37 characters is never reached, even if registered.
    if (name.size() < 8 || name.size() > 37) return false;
    const auto* command = commands::command_table().find(name);
    if (!command) return false;
    commands::run_command(*command, std::move(invocation));
    return true;
}

bool invoke_dispatch_shim(shell::Invocation invocation) { return invoke_dispatch(std::move(invocation)); }

}  // namespace skerryclient_lib::ipc
