/*
 * Decides how a finished game ended and tells the page about it. A detached thread polls the child
 * twice a second; once the child has ended, its status is weighed against the marks on the account
 * bridge, and an unexpected exit is stored as crash info. The thread then brings the main window
 * back and sends the stored info as an event. The marks must be read before the bridge is dropped,
 * and the slot is emptied last.
 */
#include "commands/game_exit.hpp"

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

#include "commands/state_lookup.hpp"
#include "core/app_state.hpp"

namespace skerryclient_lib::commands {

namespace {

// Atomic because registration and the watcher thread can touch it at the same time.
std::atomic<ExitMarksReader> marks_reader{nullptr};

constexpr auto watch_interval = std::chrono::milliseconds(500);

// No bridge gives nothing, and a bridge without a reader gives all-false marks; `exit_is_expected`
// turns down both. The bridge stays locked while the reader uses it.
std::optional<ExitMarks> bridge_marks(AppState& state) {
    auto bridge = state.account_bridge.lock();
    if (!*bridge) return std::nullopt;
    auto reader = marks_reader.load();
    return reader ? reader(**bridge) : ExitMarks{};
}

void watch(shell::AppHandle app) {
    auto state = managed_state(app);
    if (!state) return;
    for (;;) {
        std::this_thread::sleep_for(watch_interval);
        if (poll_game_exit(*state) == WatchStep::ended) break;
    }
    // Reached whichever caller settled the game, since an emptied slot also ends the loop.
    state->running_profile_id.set(std::nullopt);
    if (auto main = app->window("main")) {
        (void)main->show();
        (void)main->set_focus();
    }
    auto info = state->game_crash_info.get();
    app->emit("game-process-exited", info ? *info : Json());
}

}  // namespace

void set_exit_marks_reader(ExitMarksReader reader) { marks_reader.store(reader); }

// A status without a code never equals 1, so such an exit is always unexpected, whatever the marks
// say.
bool exit_is_expected(const process::ExitStatus& status, const std::optional<ExitMarks>& marks) {
    return status.code == 1 && marks && marks->intent && marks->complete && !marks->crash;
}

Json unexpected_exit_info(const process::ExitStatus& status) {
    return Json{{"exitCode", status.code ? Json(*status.code) : Json()}, {"message", "Minecraft exited unexpectedly"}};
}

void settle_ended_game(AppState& state, const process::ExitStatus& status) {
    if (!status.success()) {
        // The bridge lock is released before the crash-info lock is taken.
        bool expected = exit_is_expected(status, bridge_marks(state));
        if (!expected) state.game_crash_info.set(unexpected_exit_info(status));
    }
    state.account_bridge.set(nullptr);
}

// Unlike `is_game_running`, a failed poll is final here: the error becomes the crash info and the
// slot is emptied, so the loop cannot run on forever.
WatchStep poll_game_exit(AppState& state) {
    auto game = state.game_process.lock();
    if (!*game) return WatchStep::ended;
    auto& child = **game;
    std::optional<process::ExitStatus> status = child.status();
    if (!status) {
        auto polled = child.try_wait();
        if (!polled) {
            state.game_crash_info.set(
                Json{{"exitCode", nullptr}, {"message", "Could not monitor Minecraft: " + polled.error().message()}});
            *game = std::nullopt;
            return WatchStep::ended;
        }
        if (!*polled) return WatchStep::keep_watching;
        status = *polled;
    }
    settle_ended_game(state, *status);
    *game = std::nullopt;
    return WatchStep::ended;
}

Result<void> start_game_exit_watcher(shell::AppHandle app) {
    try {
        // Detached, so nobody joins it; the moved-in handle is what the thread works with.
        std::thread(watch, std::move(app)).detach();
    } catch (const std::system_error& e) {
        return fail(Error::os(e.code()));
    }
    return {};
}

}  // namespace skerryclient_lib::commands
