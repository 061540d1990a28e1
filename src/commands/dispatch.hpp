#pragma once
// The invoke handler: matches a call's command name exactly against the command table and hands
// the whole invocation to that command. False means no command has the name and nothing was
// answered (the shell then rejects "Command <name> not found").
#include "shell/invoke.hpp"

namespace skerryclient_lib::ipc {

bool invoke_dispatch(shell::Invocation invocation);
// The consuming entry; forwards unchanged.
bool invoke_dispatch_shim(shell::Invocation invocation);

}  // namespace skerryclient_lib::ipc
