#pragma once
// Trying the renderer routes one after another, watching each start for a few seconds.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/process.hpp"
#include "base/result.hpp"
#include "launch/launch_records.hpp"

namespace skerryclient_lib {
struct AppState;
}

namespace skerryclient_lib::launch {

// What the start needs from the renderer, companion and installation parts.
struct StartParts {
    std::function<Result<process::Child>(const LaunchRequest&)> spawn;
    // A diagnosis when the log shows that this renderer could not bring up the graphics.
    std::function<std::optional<std::string>(const RendererAttempt&, const std::filesystem::path& log)>
        graphics_failure_in_log;
    std::function<Result<std::vector<std::filesystem::path>>(
        const std::string& profile_id, const std::string& version, const std::string& loader, bool companion)>
        runtime_mod_paths;
    std::function<std::optional<std::filesystem::path>(const std::string& version, const std::string& loader,
                                                       bool companion)>
        webosr_runtime_dir;
};

struct WatchLimits {
    std::chrono::milliseconds watch{8000};
    std::chrono::milliseconds poll{250};
};

struct Accepted {
    process::Child child;
    std::string renderer_id;
};

std::string no_compatible_renderer_message();
// "Minecraft exited during startup with code N", or how it ended otherwise.
std::string exit_description(const Result<process::ExitStatus>& status);

// An accepted game, or nullopt when the game ended cleanly while it was watched; an error ends
// the launch with its message. Fills or empties the crash info and bridge slots as it goes.
Result<std::optional<Accepted>> start_with_renderer_fallback(AppState& state,
                                                             const std::vector<RendererAttempt>& candidates,
                                                             LaunchRequest request, const StartParts& parts,
                                                             const WatchLimits& limits = {});

}  // namespace skerryclient_lib::launch
