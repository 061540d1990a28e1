#pragma once
// The launcher's self-update: the offer read from the build manifest, the verified download of
// the new bundle, the check of its archive, and the helper script that swaps the bundles once the
// launcher has exited.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/events.hpp"
#include "base/http.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::commands {

namespace stdfs = std::filesystem;

// A build offered by the manifest, checked and normalised.
struct UpdateOffer {
    std::string build_id;  // trimmed
    std::string url;       // trimmed, https
    std::string sha256;    // 64 lower-case hex digits
};

// Reads "available", "buildId", "url" and "sha256" as the install requires them.
Result<UpdateOffer> read_update_offer(const Json& manifest);

// "SkerryClient-update-" + the first 16 characters of the build id + ".app.tar.gz".
std::string launcher_update_file(std::string_view build_id);

// The ".app" folder that holds `executable`, when its parent folder can take the new one.
Result<stdfs::path> macos_update_bundle(const stdfs::path& executable);
// The same for the running program.
Result<stdfs::path> macos_update_bundle();

// Refuses update archives above this size, announced or streamed.
inline constexpr std::uint64_t kMaxUpdateBytes = 1024ull * 1024 * 1024;

// Streams the archive at `url` into `part`, reporting "launcher-update-progress", and checks its
// SHA-256. A mismatch deletes the part file.
Result<void> download_launcher_update(http::Client& client, std::string_view url, const stdfs::path& part,
                                      EventSink& events, std::string_view build_id, std::string_view sha256);

// The download job: fresh part and archive files, one retry after `retry_delay`, then the part
// file renamed to `archive`. Returns the archive path.
Result<stdfs::path> launcher_update_job(EventSink& events, const stdfs::path& temp_dir, const stdfs::path& archive,
                                        const UpdateOffer& offer,
                                        std::chrono::milliseconds retry_delay = std::chrono::seconds(1));

// The archive must unpack entirely inside its folder and hold a bundle ("*.app") at its top.
Result<void> check_update_archive(const stdfs::path& archive);

// The fixed helper script, exactly as written to disk.
std::string_view self_update_script();

// Writes the helper script to the temporary folder and starts it, detached, to swap `target` for
// the bundle in `archive` once process `parent_pid` has ended.
Result<void> stage_launcher_replacement(const stdfs::path& target, const stdfs::path& temp_dir,
                                        const stdfs::path& archive, std::string_view build_id, pid_t parent_pid);

}  // namespace skerryclient_lib::commands
