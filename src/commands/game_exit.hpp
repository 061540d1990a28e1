#pragma once
// How the launcher decides that the game ended unexpectedly, shared by "is_game_running",
// "kill_game" and the game-exit watcher. All of them lock `game_process` first and hold at most
// one other slot lock at a time.
#include <memory>
#include <optional>

#include "base/json.hpp"
#include "base/process.hpp"
#include "shell/invoke.hpp"

namespace skerryclient_lib {
struct AppState;
namespace account_bridge {
class AccountBridge;
}
}  // namespace skerryclient_lib

namespace skerryclient_lib::commands {

// The companion's exit requests, as the account bridge records them.
struct ExitMarks {
    bool intent = false;
    bool complete = false;
    bool crash = false;
};

// The bridge type belongs to the launch; it registers how its marks are read. Without a reader a
// bridge shows no marks, so every non-zero exit counts as unexpected.
using ExitMarksReader = ExitMarks (*)(const account_bridge::AccountBridge&);
void set_exit_marks_reader(ExitMarksReader reader);

// An exit is expected only when the game exited with code 1 after the companion announced and
// completed an exit without a crash.
bool exit_is_expected(const process::ExitStatus& status, const std::optional<ExitMarks>& marks);
// {"exitCode": code or null, "message": "Minecraft exited unexpectedly"}.
Json unexpected_exit_info(const process::ExitStatus& status);

// For a child that has ended with `status`, while `game_process` is locked: records the crash
// info when the exit was unexpected and drops the bridge.
void settle_ended_game(AppState& state, const process::ExitStatus& status);

// What the watcher does after each poll.
enum class WatchStep { keep_watching, ended };
// One poll of the game-exit watcher, locking `game_process` for its duration.
WatchStep poll_game_exit(AppState& state);

// Starts the detached watcher that shows "main" and sends "game-process-exited" once the game
// has ended. Fails only when no thread could be started.
Result<void> start_game_exit_watcher(shell::AppHandle app);

}  // namespace skerryclient_lib::commands
