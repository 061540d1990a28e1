/*
 * Starts the game with one renderer after another until one survives a watch period. Each attempt
 * refreshes the request, spawns the process and polls it until it ends or the time is up; the log
 * then helps decide between accepting, trying the next renderer and giving up. A graphics failure
 * moves on to the next candidate, while a diagnosed startup failure or a cancelled transfer stops
 * the whole run. The account bridge and crash information in AppState are updated to match the
 * outcome.
 */
#include "launch/renderer_fallback.hpp"

#include <thread>

#include "base/text.hpp"
#include "core/app_state.hpp"
#include "launch/account_bridge.hpp"
#include "launch/startup_diagnosis.hpp"
#include "transfer/transfer_control.hpp"

namespace skerryclient_lib::launch {

namespace {

using Clock = std::chrono::steady_clock;

// Exit code 1 still counts as a normal quit when the bridge saw the exit announced and completed
// without a crash. A process ended by a signal has no code, so it does not match.
bool clean_quit(AppState& state, const process::ExitStatus& status) {
    if (status.code != 1) return false;
    auto bridge = state.account_bridge.lock();
    return *bridge && (*bridge)->exit_intent() && (*bridge)->exit_complete() && !(*bridge)->exit_crash();
}

// Drops the account bridge along with recording the crash. A missing exit code is stored as JSON
// null, not as 0.
void store_crash(AppState& state, std::optional<int> code, const std::string& message,
                 const std::filesystem::path& log) {
    state.account_bridge.set(nullptr);
    state.game_crash_info.set(Json{{"exitCode", code ? Json(*code) : Json()},
                                   {"message", message},
                                   {"logPath", text::from_utf8_lossy(log.native())}});
}

}  // namespace

std::string no_compatible_renderer_message() {
    return "No compatible renderer could start Minecraft";
}

// Falls from the most specific cause to the least: a failed wait, an exit code, a signal, then a
// plain sentence.
std::string exit_description(const Result<process::ExitStatus>& status) {
    if (!status) return status.error().message();
    if (status->code) return "Minecraft exited during startup with code " + std::to_string(*status->code);
    if (status->signal)
        return "Minecraft exited during startup, ended by signal " + std::to_string(*status->signal);
    return "Minecraft exited during startup";
}

// There are three outcomes: an Accepted holding the running child, an empty optional when the game
// ended normally during the watch, or an error. The request is taken by value because each attempt
// changes its mods, runtime folder and renderer.
Result<std::optional<Accepted>> start_with_renderer_fallback(AppState& state,
                                                             const std::vector<RendererAttempt>& candidates,
                                                             LaunchRequest request, const StartParts& parts,
                                                             const WatchLimits& limits) {
    std::optional<std::string> last_failure;
    const auto& profile = request.profile;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto& candidate = candidates[i];
        const bool last = i + 1 == candidates.size();
        // Asked again for each attempt. A failure here ends the run instead of moving to the next
        // renderer.
        if (parts.runtime_mod_paths) {
            auto mods =
                parts.runtime_mod_paths(profile.id, profile.version, profile.mod_loader, request.companion);
            if (!mods) {
                state.account_bridge.set(nullptr);
                return fail(std::move(mods.error()));
            }
            request.extra_mod_jars = std::move(*mods);
        }
        request.webosr_runtime_dir =
            parts.webosr_runtime_dir
                ? parts.webosr_runtime_dir(profile.version, profile.mod_loader, request.companion)
                : std::nullopt;
        request.renderer = candidate;
        auto child = parts.spawn(request);
        if (!child && transfer_control::cancelled()) {
            // The player stopped the preparation: no other renderer is tried, and no crash is
            // recorded for a game that never ran.
            state.account_bridge.set(nullptr);
            return fail("Transfer cancelled", std::move(child.error()));
        }
        if (!child) {
            last_failure = candidate.display_name + ": " + child.error().message();
            continue;
        }
        // Without a log checker there is no graphics diagnosis, and a process that outlives the
        // watch is accepted.
        auto graphics = [&]() -> std::optional<std::string> {
            return parts.graphics_failure_in_log ? parts.graphics_failure_in_log(candidate, request.log_file)
                                                 : std::nullopt;
        };

        // A steady clock keeps changes to the system time from stretching or cutting the watch,
        // which starts only after spawn has returned.
        const auto deadline = Clock::now() + limits.watch;
        Result<process::ExitStatus> ended = fail("");
        bool alive_at_deadline = false;
        while (true) {
            // Polled before the deadline is tested, so a game that ended during the last sleep is
            // treated as ended. A failed poll also leaves the loop and is handled as an
            // unsuccessful end.
            auto polled = child->try_wait();
            if (!polled) {
                ended = std::unexpected(polled.error());
                break;
            }
            if (*polled) {
                ended = **polled;
                break;
            }
            if (Clock::now() >= deadline) {
                alive_at_deadline = true;
                break;
            }
            std::this_thread::sleep_for(limits.poll);
        }

        // Being alive is not enough: the log must show no graphics failure either. Otherwise the
        // game is killed before the next renderer is started.
        if (alive_at_deadline) {
            auto diagnosis = graphics();
            if (!diagnosis) return std::optional<Accepted>(Accepted{std::move(*child), candidate.id});
            (void)child->kill();
            last_failure = candidate.display_name + " failed graphics validation: " + *diagnosis;
            continue;
        }
        // Tested ahead of the log, so graphics messages do not turn a normal quit into a failure.
        // Any earlier crash record is cleared.
        if (ended && (ended->success() || clean_quit(state, *ended))) {
            state.account_bridge.set(nullptr);
            state.game_crash_info.set(std::nullopt);
            return std::optional<Accepted>();
        }
        auto description = exit_description(ended);
        std::optional<int> code = ended ? ended->code : std::nullopt;
        // Graphics trouble is looked for first, because another renderer may avoid it. The startup
        // diagnosis below ends the run at once, even with candidates left.
        if (auto diagnosis = graphics()) {
            last_failure = candidate.display_name + " failed graphics validation: " + *diagnosis;
            continue;
        }
        if (auto diagnosis = diagnose_startup_log(request.log_file)) {
            auto message = "Minecraft/SkerryUI startup failed: " + *diagnosis;
            store_crash(state, code, message, request.log_file);
            return fail(message);
        }
        // With two candidates, an unexplained exit of the first (0 + 1 is not 2) goes on to the
        // second, and one of the second (1 + 1 is 2) is stored as the crash with its exit code.
        if (last) {
            auto message = description + ". No additional renderer candidate is currently available. See " +
                           request.log_file.string() + " for the Minecraft startup log.";
            store_crash(state, code, message, request.log_file);
            return fail(message);
        }
        last_failure = candidate.display_name + ": " + description + "; trying the next graphics route";
    }
    // Reached with an empty candidate list, or when the last candidate could not be spawned or
    // failed graphics validation. Only the latest failure is reported, without an exit code.
    auto message = last_failure.value_or(no_compatible_renderer_message());
    store_crash(state, std::nullopt, message, request.log_file);
    return fail(message);
}

}  // namespace skerryclient_lib::launch
