// Transfer status, pause and cancel, and the small fixed answers.
#include <cmath>
#include <limits>

#include "commands/frame.hpp"
#include "commands/path_text.hpp"
#include "commands/status_commands.hpp"
#include "core/app_state.hpp"
#include "core/settings.hpp"
#include "transfer/transfer_control.hpp"

namespace skerryclient_lib::commands {

namespace {

constexpr const char* appimage_unused = "AppImage migration is not used by the Windows edition";

Reply transfer_status(Call&) {
    const auto s = transfer_control::status();
    return Json{{"cancelled", s.cancelled}, {"downloaded", s.downloaded}, {"paused", s.paused}, {"total", s.total}};
}

Reply cancel_transfer(Call&) {
    transfer_control::cancel();
    return Json{{"cancelled", true}, {"paused", false}};
}

Reply set_transfer_paused(Call& call) {
    transfer_control::set_paused(call.args.flag("paused"));
    const auto s = transfer_control::status();
    return Json{{"cancelled", s.cancelled}, {"paused", s.paused}};
}

Reply content_provider_status(Call&) {
    return Json::array({Json{{"available", true}, {"name", "Modrinth"}, {"provider", "modrinth"}}});
}

}  // namespace

std::uint64_t total_memory_mb(double total_memory_gb) {
    const double mb = total_memory_gb * 1024.0;
    if (std::isnan(mb) || mb <= 0) return 0;
    // 2^64 as a double; anything at or above it saturates.
    if (mb >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(mb);
}

namespace {

Reply install_directory(Call& call) { return path_text(call.state().paths.root); }
Reply logs_directory(Call& call) { return path_text(call.state().paths.logs_dir); }
Reply java_directory(Call& call) { return path_text(call.state().paths.runtimes_dir / "Eclipse-Temurin-Bundle"); }

Reply game_directory(Call& call) {
    const auto& state = call.state();
    return path_text(settings::game_directory(state.paths, state.hardware));
}

Reply memory_mb(Call& call) { return total_memory_mb(call.state().hardware.total_memory_gb); }

Reply set_session_id(Call& call) {
    call.state().exception_session_id.set(call.args.text("sessionId"));
    return nullptr;
}

}  // namespace

void add_status_commands(CommandTable& table) {
    table.add({.name = "get_install_directory", .takes = Takes::state, .body = install_directory});
    table.add({.name = "get_config_directory", .takes = Takes::state, .body = install_directory});
    table.add({.name = "get_logs_directory", .takes = Takes::state, .body = logs_directory});
    table.add({.name = "get_java_directory", .takes = Takes::state, .body = java_directory});
    table.add({.name = "get_game_directory", .takes = Takes::state, .body = game_directory});
    table.add({.name = "get_total_memory_mb", .takes = Takes::state, .body = memory_mb});
    table.add({.name = "set_exception_session_id",
               .takes = Takes::state,
               .params = {{"sessionId", Kind::text}},
               .body = set_session_id});
    table.add({.name = "get_transfer_status", .body = transfer_status});
    table.add({.name = "cancel_transfer", .body = cancel_transfer});
    table.add({.name = "set_transfer_paused", .params = {{"paused", Kind::flag}}, .body = set_transfer_paused});
    table.add({.name = "get_content_provider_status", .body = content_provider_status});
    table.add({.name = "check_pacman_update", .body = [](Call&) -> Reply { return nullptr; }});
    table.add({.name = "install_pacman_update",
               .params = {{"onEvent", Kind::optional_json}},
               .body = [](Call&) -> Reply { return fail("Pacman updates are only available on Arch Linux"); }});
    table.add({.name = "launch_migrated_appimage", .body = [](Call&) -> Reply { return fail(appimage_unused); }});
}

void add_dispatcher_commands(CommandTable& table) {
    table.add({.name = "migrate_immutable_install_to_appimage",
               .params = {{"onEvent", Kind::optional_json}},
               .body = [](Call&) -> Reply { return fail(appimage_unused); }});
}

}  // namespace skerryclient_lib::commands
