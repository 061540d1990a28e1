#include "services/self_update.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

#include "base/digest.hpp"
#include "base/file_write.hpp"
#include "base/logging.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "base/unique_fd.hpp"
#include "base/url.hpp"
#include "base/uuid.hpp"
#include "platform/bundle.hpp"

namespace skerryclient_lib::commands {
namespace {

constexpr const char* kLogTarget = "skerryclient_lib::commands::update";
constexpr const char* kNoBuild = "No newer SkerryClient build is available";
constexpr const char* kInvalidManifest = "The launcher update manifest is invalid";

std::string member_text(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    return std::string(text::trim(it->get_ref<const std::string&>()));
}

bool is_hex64(std::string_view text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The id names files and folders of the update, so it must be one plain name. Real ids are hex.
bool is_safe_build_id(std::string_view id) {
    if (id.empty() || id.size() > 128 || id == "." || id == ".." || id.ends_with(".app")) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
}

Json progress(std::string_view build_id, std::uint64_t downloaded, std::optional<std::uint64_t> total, double percentage) {
    Json event;
    event["stage"] = "downloading-update";
    event["message"] = "Downloading SkerryClient update";
    event["buildId"] = std::string(build_id);
    event["downloaded"] = downloaded;
    event["total"] = total ? Json(*total) : Json(nullptr);
    event["percentage"] = percentage;
    return event;
}

}  // namespace

Result<UpdateOffer> read_update_offer(const Json& manifest) {
    if (!manifest.is_object()) return fail(kNoBuild);
    auto available = manifest.find("available");
    if (available == manifest.end() || !available->is_boolean() || !available->get<bool>()) return fail(kNoBuild);

    UpdateOffer offer{member_text(manifest, "buildId"), member_text(manifest, "url"),
                      text::ascii_lower(member_text(manifest, "sha256"))};
    auto parsed = url::parse(offer.url);
    if (!parsed) return fail("The launcher update URL is invalid");
    if (!is_hex64(offer.sha256) || !is_safe_build_id(offer.build_id) || parsed->scheme != "https")
        return fail(kInvalidManifest);
    return offer;
}

std::string launcher_update_file(std::string_view build_id) {
    return "SkerryClient-update-" + std::string(text::truncate_chars(build_id, 16)) + ".app.tar.gz";
}

Result<stdfs::path> macos_update_bundle(const stdfs::path& executable) {
    stdfs::path bundle;
    for (stdfs::path p = executable; !p.empty(); p = p.parent_path()) {
        if (p.filename().extension() == ".app") {
            bundle = p;
            break;
        }
        if (p == p.parent_path()) break;
    }
    if (bundle.empty()) return fail("SkerryClient is not running from an .app bundle");
    const stdfs::path parent = bundle.parent_path();
    if (parent.empty()) return fail("SkerryClient app folder is unavailable");

    const stdfs::path probe = parent / (".skerryclient-update-write-test-" + uuid::Uuid::new_v4().hyphenated());
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail(
            "Move SkerryClient into your Applications folder (not the disk image or a read-only folder), then update "
            "again.");
    ::close(fd);
    (void)::unlink(probe.c_str());

    if (text::from_utf8_lossy(bundle.native()).find("/AppTranslocation/") != std::string::npos)
        return fail(
            "macOS is running SkerryClient from a temporary location. Move SkerryClient into Applications, open it "
            "from there, then update again.");
    return bundle;
}

Result<stdfs::path> macos_update_bundle() {
    auto exe = bundle::current_executable();
    if (!exe) return fail("Executable path unavailable");
    return macos_update_bundle(*exe);
}

Result<void> download_launcher_update(http::Client& client, std::string_view url, const stdfs::path& part,
                                      EventSink& events, std::string_view build_id, std::string_view sha256) {
    using Clock = std::chrono::steady_clock;
    std::optional<UniqueFd> file;
    std::optional<std::uint64_t> total;
    std::uint64_t downloaded = 0;
    digest::Hasher hasher(digest::Algorithm::sha256);
    auto last_event = Clock::now() - std::chrono::seconds(1);

    auto percentage = [&] {
        if (total && *total > 0)
            return std::min(static_cast<double>(downloaded) / static_cast<double>(*total) * 90.0, 90.0) + 3.0;
        return 10.0;
    };

    auto on_headers = [&](const http::Response& response) -> Result<void> {
        if (response.status >= 400)
            return fail("HTTP status " + std::to_string(response.status) + " from the launcher update server");
        total = response.content_length;
        if (total && *total > kMaxUpdateBytes) return fail("The launcher update is too large");
        const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return fail(Error::os(errno).context("Could not create " + part.string()));
        file.emplace(fd);
        events.emit("launcher-update-progress", progress(build_id, 0, total, 2));
        return {};
    };

    auto on_block = [&](std::string_view block) -> Result<void> {
        if (downloaded + block.size() > kMaxUpdateBytes) return fail("The launcher update is too large");
        SKERRY_CHECK(write_all(file->get(), block));
        hasher.update(block);
        downloaded += block.size();
        const auto now = Clock::now();
        if (now - last_event >= std::chrono::milliseconds(120) || (total && downloaded >= *total)) {
            events.emit("launcher-update-progress", progress(build_id, downloaded, total, percentage()));
            last_event = now;
        }
        return {};
    };

    http::Request request;
    request.url = std::string(url);
    request.https_redirects_only = true;
    SKERRY_CHECK(client.stream(request, on_block, {}, on_headers));
    if (!file) return fail("The launcher update server sent no answer");

    // The digest below is only worth something for bytes that are on the disk.
    while (::fsync(file->get()) != 0) {
        if (errno != EINTR) return fail(Error::os(errno));
    }
    SKERRY_CHECK(file->close());

    if (hasher.finish_hex() != sha256) {
        (void)::unlink(part.c_str());
        return fail("Downloaded SkerryClient build failed SHA-256 verification");
    }
    return {};
}

Result<stdfs::path> launcher_update_job(EventSink& events, const stdfs::path& temp_dir, const stdfs::path& archive,
                                        const UpdateOffer& offer, std::chrono::milliseconds retry_delay) {
    std::error_code ec;
    stdfs::create_directories(temp_dir, ec);
    if (ec) return fail(Error::os(ec));
    const stdfs::path part = archive.parent_path() / (archive.filename().string() + ".part");
    (void)::unlink(part.c_str());
    (void)::unlink(archive.c_str());

    http::Client client(http::ClientOptions{.connect_timeout = std::chrono::seconds(10),
                                            .total_timeout = std::chrono::seconds(900)});
    auto done = download_launcher_update(client, offer.url, part, events, offer.build_id, offer.sha256);
    if (!done) {
        logging::warn(kLogTarget, "Launcher download interrupted: " + done.error().message());
        std::this_thread::sleep_for(retry_delay);
        done = download_launcher_update(client, offer.url, part, events, offer.build_id, offer.sha256);
        if (!done) return fail("Launcher update download failed after retry: " + done.error().message());
    }
    stdfs::rename(part, archive, ec);
    if (ec) return fail(Error::os(ec));
    return archive;
}

std::string_view self_update_script() {
    // Every path arrives as a positional parameter and is only ever used double-quoted.
    static constexpr std::string_view script = R"SH(#!/bin/sh
# SkerryClient self-update helper: waits for the launcher to exit, then swaps its bundle.
set -u
PARENT_PID="${1:-}"
ARCHIVE="${2:-}"
TARGET="${3:-}"
STAGE="${4:-}"
if [ -z "$PARENT_PID" ] || [ -z "$ARCHIVE" ] || [ -z "$TARGET" ] || [ -z "$STAGE" ]; then
  exit 10
fi

while kill -0 "$PARENT_PID" 2>/dev/null; do
  sleep 0.25
done

rm -rf "$STAGE" || exit 11
mkdir -p "$STAGE" || exit 11
/usr/bin/tar -xzf "$ARCHIVE" -C "$STAGE" || exit 12

# Only entries inside the stage: the stage's own name must never count as the new bundle.
NEW_APP=$(/usr/bin/find "$STAGE" -mindepth 1 -maxdepth 1 -type d -name '*.app' | head -n 1)
if [ -z "$NEW_APP" ]; then
  exit 13
fi

# Beside the target first, so the swap below is two renames in one folder even when the stage
# lies on another file system.
NEXT="$TARGET.skerryclient-new"
rm -rf "$NEXT"
if ! mv "$NEW_APP" "$NEXT"; then
  rm -rf "$NEXT"
  exit 15
fi

BACKUP="$TARGET.skerryclient-old"
rm -rf "$BACKUP"
if ! mv "$TARGET" "$BACKUP"; then
  rm -rf "$NEXT"
  exit 14
fi
if mv "$NEXT" "$TARGET"; then
  rm -rf "$BACKUP"
else
  if [ -e "$TARGET" ]; then rm -rf "$TARGET"; fi
  mv "$BACKUP" "$TARGET"
  rm -rf "$NEXT"
  exit 15
fi

if [ -x /usr/bin/xattr ]; then
  /usr/bin/xattr -dr com.apple.quarantine "$TARGET" 2>/dev/null || true
fi

# Opening the bundle starts its program.
APP_EXE="$TARGET/Contents/MacOS/skerryclient"
if [ -x "$APP_EXE" ]; then
  "$APP_EXE" </dev/null >/dev/null 2>&1 &
fi

rm -rf "$STAGE" "$ARCHIVE" "$0"
)SH";
    return script;
}

Result<void> stage_launcher_replacement(const stdfs::path& target, const stdfs::path& temp_dir,
                                        const stdfs::path& archive, std::string_view build_id, pid_t parent_pid) {
    const std::string id(build_id);
    const stdfs::path script = temp_dir / ("skerryclient-self-update-" + id + ".sh");
    const stdfs::path stage = temp_dir / ("skerryclient-update-stage-" + id);

    // A fresh file, never through a link that someone left at that name.
    SKERRY_CHECK(write_fresh_file(script, self_update_script(), 0666));

    const std::string pid_text = std::to_string(parent_pid);
    std::vector<std::string> args = {"/bin/sh", script.string(), pid_text, archive.string(), target.string(),
                                     stage.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The helper starts the new launcher: it gets the user's environment, not the window's own settings.
    std::vector<std::string> env = process::child_environment();
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
    // Its own session, so it outlives the launcher's process group; none of the launcher's
    // sockets or files beyond the standard streams.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, "/bin/sh", &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return fail("Could not start the SkerryClient self-update helper", Error::os(rc));
    return {};
}

}  // namespace skerryclient_lib::commands
