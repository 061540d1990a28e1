// The launcher window, the native pickers and the system opener.
#include <filesystem>
#include <system_error>

#include "commands/browser_url.hpp"
#include "commands/frame.hpp"
#include "commands/path_text.hpp"
#include "core/app_state.hpp"
#include "platform/opener.hpp"

namespace skerryclient_lib::commands {

namespace {

namespace stdfs = std::filesystem;

constexpr const char* main_unavailable = "SkerryClient main window is unavailable";

Reply show_launcher(Call& call) {
    auto main = call.app()->window("main");
    if (!main) return fail(main_unavailable);
    if (auto shown = main->show(); !shown) return fail("Could not show SkerryClient: " + shown.error().message());
    if (auto focused = main->set_focus(); !focused)
        return fail("Could not focus SkerryClient: " + focused.error().message());
    return nullptr;
}

Reply close_launcher(Call& call) {
    call.app()->exit(0);
    return nullptr;
}

Reply directory_dialog(Call& call) {
    auto chosen = call.app()->dialogs().pick_folder(call.args.optional_text("title").value_or(""));
    return chosen ? OrderedJson(path_text(*chosen)) : OrderedJson();
}

std::vector<shell::FileFilter> file_filters(const std::optional<Json>& filters) {
    std::vector<shell::FileFilter> out;
    if (!filters || !filters->is_array()) return out;
    for (const auto& element : *filters) {
        if (!element.is_object()) continue;
        auto name = element.find("name");
        auto extensions = element.find("extensions");
        shell::FileFilter filter{name != element.end() && name->is_string() ? name->get<std::string>() : "Files", {}};
        if (extensions == element.end() || !extensions->is_array()) continue;
        for (const auto& ext : *extensions)
            if (ext.is_string()) filter.extensions.push_back(ext.get<std::string>());
        if (!filter.extensions.empty()) out.push_back(std::move(filter));
    }
    return out;
}

Reply file_dialog(Call& call) {
    auto chosen = call.app()->dialogs().pick_file(call.args.optional_text("title").value_or(""),
                                                  file_filters(call.args.optional_json("filters")));
    return chosen ? OrderedJson(path_text(*chosen)) : OrderedJson();
}

Reply open_folder(Call& call) {
    const stdfs::path path = call.args.text("path");
    std::error_code ec;
    // Only folders: a file handed to the default handler could be a program or a script.
    if (!stdfs::is_directory(path, ec)) return fail("Folder does not exist");
    auto absolute = stdfs::absolute(path, ec);
    if (ec || !opener::open(absolute.native())) return fail("Could not open folder");
    return nullptr;
}

Reply open_logs_folder(Call& call) {
    if (!opener::open(stdfs::absolute(call.state().paths.logs_dir).native())) return fail("Could not open logs folder");
    return nullptr;
}

Reply open_browser(Call& call) {
    SKERRY_TRY(url, browser_url(call.args.text("url")));
    if (!opener::open(url)) return fail("Could not open the browser");
    return nullptr;
}

}  // namespace

void add_window_commands(CommandTable& table) {
    table.add({.name = "show_launcher_window", .takes = Takes::app, .body = show_launcher});
    table.add({.name = "close_launcher", .takes = Takes::app, .body = close_launcher});
    table.add({.name = "show_directory_dialog",
               .params = {{"title", Kind::optional_text}},
               .body = directory_dialog});
    table.add({.name = "show_file_dialog",
               .params = {{"title", Kind::optional_text}, {"filters", Kind::optional_json}},
               .body = file_dialog});
    table.add({.name = "open_folder", .params = {{"path", Kind::text}}, .body = open_folder});
    table.add({.name = "open_game_logs_folder",
               .takes = Takes::state,
               .params = {{"profileId", Kind::optional_text}},
               .body = open_logs_folder});
    table.add({.name = "open_browser_url", .params = {{"url", Kind::text}}, .body = open_browser});
}

}  // namespace skerryclient_lib::commands
