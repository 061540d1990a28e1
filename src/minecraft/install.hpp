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
#include "minecraft/version_json.hpp"

namespace skerryclient_lib::minecraft {

namespace stdfs = std::filesystem;

// Receives each step's text ("Checking Minecraft client", ..., "complete").
using StepReport = std::function<void(std::string_view message)>;

// The whole pipeline; files that already pass their check are not fetched again. At most
// `concurrency` files (1 to 64) are fetched at once.
Result<void> run_install_pipeline(const stdfs::path& game_dir, std::string_view version_id, const StepReport& report,
                                  std::size_t concurrency = 8);

// A launch's mod-loader step: given the version document, the whole library list to fetch (the
// version's own followed by the loader's).
using LibraryStep = std::function<Result<std::vector<Library>>(const VersionJson& version)>;

// What the game's command line needs from the files in place.
struct PreparedVersion {
    VersionJson version;
    std::vector<stdfs::path> class_path;  // the library files, in list order
    stdfs::path natives_dir;
};

// The same pipeline in one pass over the library list that `library_step` gives (the version's
// own when it is unset). The step runs once the version document is in, before anything else is
// fetched, so that the loader's libraries are resolved and checked with the version's.
Result<PreparedVersion> prepare_version_files(const stdfs::path& game_dir, std::string_view version_id,
                                              const StepReport& report, std::size_t concurrency,
                                              const LibraryStep& library_step);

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
