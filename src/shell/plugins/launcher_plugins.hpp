#pragma once
// The five plugins the launcher registers, in its order: dialog, log, process, shell, updater.
#include <functional>
#include <memory>
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"
#include "shell/plugin.hpp"

namespace skerryclient_lib::shell {

// Native message and confirmation dialogs; its page script routes the page's alert and confirm
// through them.
std::unique_ptr<Plugin> make_dialog_plugin(std::string default_title);

// Page log records into the launcher's log.
std::unique_ptr<Plugin> make_log_plugin();

// exit (with a code) and restart of the launcher.
std::unique_ptr<Plugin> make_process_plugin();

using Opener = std::function<Result<void>(const std::string&)>;
// Opens http(s), mailto and tel addresses in the system's handler; its page script sends
// target="_blank" link clicks there instead of navigating.
std::unique_ptr<Plugin> make_shell_plugin(Opener opener);
// The addresses the shell plugin agrees to open.
bool is_openable_address(const std::string& address);

// Registered with its configuration; it has no endpoint, so it updates nothing.
std::unique_ptr<Plugin> make_updater_plugin(Json config);

}  // namespace skerryclient_lib::shell
