#pragma once
// Installing one vanilla game version into a game directory: version JSON, client JAR, the
// libraries and natives of this machine, the asset index and the asset objects (up to 8 at once).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/events.hpp"
#include "base/http.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::minecraft {

namespace stdfs = std::filesystem;

// Receives each step's text ("Checking Minecraft client", ..., "complete").
using StepReport = std::function<void(std::string_view message)>;

// The whole pipeline; files that already pass their check are not fetched again. At most
// `concurrency` files (1 to 64) are fetched at once.
Result<void> run_install_pipeline(const stdfs::path& game_dir, std::string_view version_id, const StepReport& report,
                                  std::size_t concurrency = 8);

struct InstallProgress {
    EventSink* events{nullptr};
    std::string version_id;
    std::uint8_t percentage{2};
};

// Sends one "download-progress" event for a step; holds while transfers are paused.
void emit_install_progress(InstallProgress& progress, std::string_view message);

// Runs the pipeline with "download-progress" events and a last "Minecraft {id} ready" event.
Result<void> install_version(EventSink& events, const stdfs::path& game_dir, std::string_view version_id,
                             std::size_t concurrency = 8);

// The client options of the install: a request fails after 90 s without progress rather than
// after 90 s in all, so that a paused transfer is not cut off.
http::ClientOptions install_client_options();

}  // namespace skerryclient_lib::minecraft
