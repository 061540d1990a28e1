// The running game: whether it runs, stopping it, how it ended, its log and its folder.
#include <cerrno>
#include <csignal>

#include "commands/frame.hpp"
#include "commands/game_exit.hpp"
#include "commands/game_log.hpp"
#include "commands/path_text.hpp"
#include "core/app_state.hpp"
#include "core/slugify.hpp"

namespace skerryclient_lib::commands {

namespace {

// The `game_process` lock is held until the slot, the bridge and the crash info are all cleared,
// so a poll waiting for it then finds an empty slot and records nothing about a deliberate kill.
Reply kill_game(Call& call) {
    auto& state = call.state();
    {
        auto game = state.game_process.lock();
        if (*game) {
            // A child that already has a status gets no signal, because its pid may by then belong
            // to another process.
            auto& child = **game;
            // The game's own pid only, not its process group; a failed signal changes nothing.
            if (!child.status() && ::kill(child.pid(), SIGKILL) != 0) return fail(Error::os(errno));
            child.stdin_pipe.close();
            // Reaps only this pid; a failed wait still empties the slot.
            if (!child.status()) (void)child.wait();
            *game = std::nullopt;
        }
        // Runs with an empty slot too, so leftovers of an earlier game go as well.
        state.account_bridge.set(nullptr);
        state.game_crash_info.set(std::nullopt);
    }
    return nullptr;
}

// Asking also settles: the call that first sees the end records it and empties the slot, so the
// watcher's next poll finds nothing left to do.
Reply is_game_running(Call& call) {
    auto& state = call.state();
    auto game = state.game_process.lock();
    if (!*game) return false;
    auto& child = **game;
    std::optional<process::ExitStatus> status = child.status();
    if (!status) {
        auto polled = child.try_wait();
        if (!polled) return false;  // asked again on the next call
        if (!*polled) return true;
        status = *polled;
    }
    // Must come before the slot is emptied, and under the same lock, so that no other poll sees an
    // empty slot whose crash info is still unwritten.
    settle_ended_game(state, *status);
    *game = std::nullopt;
    return false;
}

// Gives null when nothing is stored. An exit with success leaves the stored value as it was, while
// `kill_game` empties it.
Reply game_crash_info(Call& call) {
    auto info = call.state().game_crash_info.get();
    return info ? OrderedJson(*info) : OrderedJson();
}

Reply game_log(Call& call) {
    const auto& paths = call.state().paths;
    // The id is slugified before it becomes a file name. The page follows the log by sending back
    // the "position" of the previous answer.
    auto file = paths.logs_dir / (slugify(call.args.text("profileId")) + ".log");
    SKERRY_TRY(log, read_game_log(file, call.args.u64("position")));
    return log;
}

// A failed hide returns before any watcher exists. With no game in the slot, the watcher's first
// poll, half a second later, already brings the window back.
Reply hide_launcher(Call& call) {
    auto main = call.app()->window("main");
    if (!main) return fail("SkerryClient main window is unavailable");
    auto hidden = main->hide();
    if (!hidden) return fail("Could not hide SkerryClient: " + hidden.error().message());
    SKERRY_CHECK(start_game_exit_watcher(call.app()));
    return nullptr;
}

Reply profile_game_dir(Call& call) {
    const auto& paths = call.state().paths;
    // Only builds the path; whether the folder exists is not checked.
    return path_text(paths.profiles_dir / slugify(call.args.text("profileId")) / "game");
}

}  // namespace

// The names and kinds in `params` have to agree with what each body reads through `call.args`, so
// change both together.
void add_game_commands(CommandTable& table) {
    table.add({.name = "kill_game", .takes = Takes::state, .body = kill_game});
    table.add({.name = "is_game_running", .takes = Takes::state, .body = is_game_running});
    table.add({.name = "get_game_crash_info", .takes = Takes::state, .body = game_crash_info});
    table.add({.name = "get_game_log",
               .takes = Takes::state,
               .params = {{"profileId", Kind::text}, {"position", Kind::u64}},
               .body = game_log});
    table.add({.name = "hide_launcher_while_game_running", .takes = Takes::app, .body = hide_launcher});
    table.add({.name = "get_profile_game_dir",
               .takes = Takes::state,
               .params = {{"profileId", Kind::text}},
               .body = profile_game_dir});
}

}  // namespace skerryclient_lib::commands
