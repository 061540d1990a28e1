#pragma once
// Which commands a page may call. Plugin commands ("plugin:<plugin>|<command>") need a row of the
// table for the calling window; application commands pass unchecked from the app's own pages and
// are refused from any other page.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skerryclient_lib::permissions {

struct PluginCommand {
    std::string plugin;
    std::string command;
};

// Splits "plugin:<plugin>|<command>"; nullopt for an application command.
std::optional<PluginCommand> split_plugin_command(std::string_view name);

struct Caller {
    std::string window_label;
    bool local = false;  // the page was served from the app's embedded assets
};

// nullopt when allowed, else the refusal text "Command <name> not allowed by ACL".
std::optional<std::string> check(std::string_view name, const Caller& caller);

// The full names of every plugin command granted to the window "main".
const std::vector<std::string>& granted_commands();

}  // namespace skerryclient_lib::permissions
