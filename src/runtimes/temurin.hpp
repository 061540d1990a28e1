#pragma once
// Installs one of the launcher's own Temurin runtimes: the macOS x64 archive from the
// "adoptiumApi" endpoint, unpacked in the temporary folder and swapped into
// runtime_directory(major) so that the runtime it replaces comes back when activation fails.
// Pause and cancel follow transfer_control; the byte counters hold this archive's values.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "base/events.hpp"
#include "base/result.hpp"
#include "core/paths.hpp"

namespace skerryclient_lib::java {

// The Adoptium path of a managed runtime's archive, e.g.
// "/v3/binary/latest/25/ga/mac/x64/jdk/hotspot/normal/eclipse".
std::string temurin_archive_path(std::uint32_t major, std::string_view image_type);

// Called after each piece of the archive is on disk: bytes written so far and the reply's
// Content-Length (0 when it has none).
using DownloadProgress = std::function<void(std::uint64_t downloaded, std::uint64_t total)>;

// The install procedure: the path of bin/java as text. With `force` an installed runtime is
// downloaded again; without it an installed runtime answers at once with no request.
Result<std::string> install_temurin_runtime(const paths::AppPaths& paths, std::uint32_t major, bool force,
                                            const DownloadProgress& progress = {});

// For callers that need a runtime and send no events (the Forge and NeoForge installers).
inline Result<std::string> download_temurin_runtime(const paths::AppPaths& paths, std::uint32_t major) {
    return install_temurin_runtime(paths, major, false);
}

// Bytes a download of that runtime would take: 0 when installed, else the archive's length.
Result<std::uint64_t> estimate_runtime_download_bytes(const paths::AppPaths& paths, std::uint32_t major);

// Unpacks a .tar.gz archive into `destination`, keeping permission bits; entries and links that
// would leave the folder are refused.
Result<void> extract_runtime_archive(const std::filesystem::path& archive, const std::filesystem::path& destination);

}  // namespace skerryclient_lib::java

namespace skerryclient_lib::commands {

// The install with "java-setup-progress" events: "starting" first (also for a major that is then
// refused), "downloading" per piece, "complete" on success; none after a failure.
Result<std::string> setup_java(EventSink& events, const paths::AppPaths& paths, std::uint32_t major, bool force);

}  // namespace skerryclient_lib::commands
