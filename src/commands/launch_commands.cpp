// The game launch area: server ping, presence and the launch itself.
#include "commands/frame.hpp"
#include "launch/server_ping.hpp"

namespace skerryclient_lib::commands {

namespace {

Reply ping_server(Call& call) {
    auto port = call.args.optional_u16("port").value_or(25565);
    SKERRY_TRY(status, servers::ping(call.args.text("host"), port));
    return status.to_json();
}

}  // namespace

void add_launch_commands(CommandTable& table) {
    table.add({.name = "ping_minecraft_server",
               .mode = Mode::async,
               .params = {{"host", Kind::text}, {"port", Kind::optional_u16}},
               .body = ping_server});
}

}  // namespace skerryclient_lib::commands
