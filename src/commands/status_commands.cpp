// Transfer status, pause and cancel, and the small fixed answers.
#include "commands/frame.hpp"
#include "minecraft/transfer_control.hpp"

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
    return Json{{"cancelled", transfer_control::CANCELLED.load()}, {"paused", transfer_control::PAUSED.load()}};
}

Reply content_provider_status(Call&) {
    return Json::array({Json{{"available", true}, {"name", "Modrinth"}, {"provider", "modrinth"}}});
}

}  // namespace

void add_status_commands(CommandTable& table) {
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
