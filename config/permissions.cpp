/*
 * Decides whether a page may call a command, by caller first and by name second. check() refuses
 * any page that is not local, lets application commands through, and looks up plugin commands in a
 * sorted list of full names. That list is derived once from the grants table, so granting a
 * command means adding it to its plugin's row there. The data is constant after first use and
 * needs no lock.
 */
#include "permissions.hpp"

#include <algorithm>
#include <utility>

namespace skerryclient_lib::permissions {

namespace {

// The one window label that can use plugin commands. Application commands are not tied to it:
// check() lets them through from any window showing a local page.
constexpr std::string_view kWindow = "main";

struct Grant {
    std::string_view plugin;
    std::vector<std::string_view> commands;
};

// The default permission sets of the core and of the five registered plugins, resolved.
const std::vector<Grant>& grants() {
    static const std::vector<Grant> table = {
        {"app",
         {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
          "version", "shell_version"}},
        {"dialog", {"message", "open", "save"}},
        {"event", {"emit", "emit_to", "listen", "unlisten"}},
        {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
        {"log", {"log"}},
        {"menu",
         {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
          "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
          "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
          "text"}},
        {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
        {"process", {"exit", "restart"}},
        {"resources", {"close"}},
        {"shell", {"open"}},
        {"tray",
         {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
          "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
        {"updater", {"check", "download", "download_and_install", "install"}},
        {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
        {"window",
         {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
          "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
          "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
          "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position",
          "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"}},
    };
    return table;
}

// Joins each row into full names such as "plugin:dialog|open". The sort is required by the binary
// search in check(), as the table is not in order: "version" stands before "shell_version".
std::vector<std::string> build_granted() {
    std::vector<std::string> out;
    for (const auto& g : grants())
        for (auto c : g.commands) out.push_back("plugin:" + std::string(g.plugin) + "|" + std::string(c));
    std::sort(out.begin(), out.end());
    return out;
}

std::string refusal(std::string_view name) { return "Command " + std::string(name) + " not allowed by ACL"; }

}  // namespace

std::optional<PluginCommand> split_plugin_command(std::string_view name) {
    constexpr std::string_view prefix = "plugin:";
    if (!name.starts_with(prefix)) return std::nullopt;
    name.remove_prefix(prefix.size());
    auto bar = name.find('|');
    // A name with the prefix but no bar still counts as a plugin command, with an empty command
    // part. Returning nullopt here would make check() treat it as an application command and allow
    // it.
    if (bar == std::string_view::npos) return PluginCommand{std::string(name), ""};
    // Only the first bar separates: "plugin:a|b|c" gives the plugin "a" and the command "b|c".
    return PluginCommand{std::string(name.substr(0, bar)), std::string(name.substr(bar + 1))};
}

const std::vector<std::string>& granted_commands() {
    static const std::vector<std::string> table = build_granted();
    return table;
}

std::optional<std::string> check(std::string_view name, const Caller& caller) {
    // This test comes first because the next line allows every name without the plugin prefix; in
    // the other order, a page from elsewhere could call application commands.
    if (!caller.local) return refusal(name);
    if (!split_plugin_command(name)) return std::nullopt;
    const auto& table = granted_commands();
    // The full name is compared exactly, so an unknown plugin, an unknown command and a malformed
    // name all end in the same refusal.
    bool row = std::binary_search(table.begin(), table.end(), name, std::less<>());
    if (!row || caller.window_label != kWindow) return refusal(name);
    return std::nullopt;
}

}  // namespace skerryclient_lib::permissions
