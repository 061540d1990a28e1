/*
 * Installs a mod loader into a game directory and records it. The version is settled first and
 * refused if unfit as a folder name; loader work happens only when its profile is not there yet.
 * Fabric's profile is downloaded straight into versions/, while Forge and NeoForge need the
 * vanilla game first and then their installer JAR run in a child process. Success is judged by
 * looking for the profile again, not by the installer's exit alone. The record is written last, so
 * a failed step adds none.
 */
#include "loaders/install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/digest.hpp"
#include "base/file_write.hpp"
#include "base/json.hpp"
#include "base/text.hpp"
#include "base/time.hpp"
#include "core/storage.hpp"
#include "loaders/installed.hpp"
#include "loaders/loader_http.hpp"
#include "loaders/loader_names.hpp"
#include "loaders/versions.hpp"
#include "minecraft/download.hpp"
#include "minecraft/install.hpp"
#include "minecraft/safe_paths.hpp"
#include "transfer/body_download.hpp"
#include "transfer/part_file.hpp"
#include "transfer/transfer_control.hpp"

namespace skerryclient_lib::loaders {

namespace {

// A launcher profile is a few kilobytes; far more is not one.
constexpr std::uint64_t kMaxProfileBytes = 64ull << 20;

// stat follows links, so a link to a regular file counts; a missing path or a failed stat is
// simply false.
bool regular_file_at(const stdfs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The error is dropped because this runs from a destructor, which must not throw and has nobody to
// report to.
void remove_quietly(const stdfs::path& path) {
    std::error_code ec;
    stdfs::remove(path, ec);
}

// A file written as it arrives; closed on destruction.
// A body download counted in the transfer. `status_message`, when given, is put over an HTTP
// error status; a `verified` body (checked by digest afterwards) is never taken from a redirect
// off https.
Result<void> fetch_counted(std::string_view url, body_download::Sink& sink,
                           const std::string& status_message = {}, bool verified = false) {
    // A failing checkpoint fails the fetch, whether it comes before the request or after the last
    // byte, even if the body arrived complete.
    SKERRY_CHECK(transfer_control::checkpoint());
    http::Client client(loader_client_options());
    SKERRY_CHECK(body_download::fetch(client,
                                      {.url = std::string(url),
                                       .https_redirects_only = verified,
                                       .count = true,
                                       .status_error =
                                           [&](long status, const std::string& u) {
                                               // Without a message the plain status error is
                                               // returned; with one, the message leads and the
                                               // status error is passed along beneath it.
                                               if (status_message.empty())
                                                   return minecraft::status_error(status, u);
                                               return Error(status_message,
                                                            minecraft::status_error(status, u));
                                           }},
                                      sink));
    return transfer_control::checkpoint();
}

Result<void> install_fabric(const stdfs::path& game_dir, std::string_view minecraft_version,
                            std::string_view loader_version, const std::string& id) {
    // The body is held in memory, so the sink gets a ceiling of 64 << 20 = 67,108,864 bytes.
    body_download::MemorySink sink(kMaxProfileBytes, "Fabric launcher profile is too large");
    SKERRY_CHECK(fetch_counted(fabric_profile_url(minecraft_version, loader_version), sink,
                               "Fabric launcher profile download failed"));
    const std::string body = sink.take();
    // Parsed only to check it: what gets written below is the body as received, not the JSON
    // serialised again.
    auto profile = parse_json(body);
    if (!profile) return fail("Fabric returned an invalid launcher profile", profile.error());
    // find() is asked only of an object. The test below checks is_object() first as well, so
    // main_class is neither compared nor read when the body is, say, an array.
    auto main_class = profile->is_object() ? profile->find("mainClass") : profile->end();
    if (!profile->is_object() || main_class == profile->end() || !main_class->is_string() ||
        main_class->get_ref<const std::string&>().empty())
        return fail("Fabric launcher profile is missing its main class");

    const stdfs::path folder = game_dir / "versions" / id;
    std::error_code ec;
    stdfs::create_directories(folder, ec);
    if (ec) return fail(Error::os(ec).context("Could not create " + folder.string()));
    // Written aside and renamed, so a crash never leaves half a profile that counts as installed.
    const stdfs::path target = folder / (id + ".json");
    const stdfs::path part_path = minecraft::unique_part_path(target);
    // Removed on every way out but the rename.
    auto part = part_file::PartFile::create(part_path);
    if (!part) return fail(std::move(part.error()).context("Could not write " + part_path.string()));
    if (auto w = part->write(body); !w)
        return fail(std::move(w.error()).context("Could not write " + part_path.string()));
    // The order is write, finish, move. The target is touched only after finish() has succeeded,
    // so a failure before that leaves an earlier profile as it was.
    if (auto c = part->finish(); !c)
        return fail(std::move(c.error()).context("Could not write " + part_path.string()));
    if (auto moved = part->move_to(target); !moved)
        return fail(std::move(moved.error()).context("Could not write " + target.string()));
    return {};
}

// Removes launcher_profiles.json again when this install created it, on every way out.
class CreatedLauncherProfiles {
  public:
    explicit CreatedLauncherProfiles(stdfs::path path) : path_(std::move(path)) {}
    ~CreatedLauncherProfiles() {
        if (created_) remove_quietly(path_);
    }
    // A copy would carry created_ along and delete the file when it goes, possibly while the
    // installer still needs it.
    CreatedLauncherProfiles(const CreatedLauncherProfiles&) = delete;
    CreatedLauncherProfiles& operator=(const CreatedLauncherProfiles&) = delete;

    // Call this before the installer starts. A file already present is left alone and created_
    // stays false, so the destructor never removes one that this object did not write.
    Result<void> ensure() {
        if (regular_file_at(path_)) return {};
        SKERRY_CHECK(fs::write_json_atomic(path_, Json{{"profiles", Json::object()}}));
        // Set only once the write has succeeded; after a failed write the destructor leaves the
        // path alone.
        created_ = true;
        return {};
    }

  private:
    stdfs::path path_;
    bool created_{false};
};

// Compares the digest of the downloaded bytes with the one served beside the installer at URL +
// ".sha1". A digest that cannot be fetched or read fails just as a mismatch does, so the installer
// is never run unchecked.
Result<void> check_published_sha1(std::string_view installer_url, std::string_view loader,
                                  std::string_view actual) {
    auto published = fetch_text(std::string(installer_url) + ".sha1");
    if (!published)
        return fail(fmt::format("The {} installer checksum could not be verified", loader),
                    published.error());
    // Only the first 40 characters after trimming are taken, the length of a SHA-1 in hex, so a
    // file that goes on with the JAR's name after the digest is accepted too.
    const std::string_view digest = text::trim(*published).substr(0, 40);
    if (!minecraft::is_sha1_hex(digest))
        return fail(fmt::format("The {} installer checksum could not be verified", loader),
                    Error("the published checksum is not a SHA-1 digest"));
    // Hex digits may be served in upper or lower case, and both spell the same digest.
    if (!text::ascii_equals_ignoring_case(digest, actual))
        return fail(fmt::format("The {} installer checksum did not match", loader));
    return {};
}

std::string lossy_trimmed(const std::string& bytes) {
    return std::string(text::trim(text::from_utf8_lossy(bytes)));
}

}  // namespace

// Expects a loader name already normalised: anything other than exactly "forge" is handled as
// NeoForge. The versions become part of a file name, so they must already have been checked as
// folder names, as install() does. A successful return means the installer exited well, not that
// the profile exists; install() tests that.
Result<void> install_forge_like(const paths::AppPaths& paths, const stdfs::path& game_dir,
                                std::string_view minecraft_version, std::string_view loader,
                                std::string_view loader_version, const InstallOptions& options) {
    // The vanilla game goes in before the loader's installer runs on top of it. The empty callback
    // discards what the pipeline reports.
    SKERRY_CHECK(minecraft::run_install_pipeline(
        game_dir, minecraft_version, [](std::string_view) {}, options.download_concurrency));

    // Lives until this function returns, so the file is in place for the whole run of the
    // installer and goes away on success and failure alike.
    CreatedLauncherProfiles launcher_profiles(game_dir / "launcher_profiles.json");
    SKERRY_CHECK(launcher_profiles.ensure());

    std::error_code ec;
    stdfs::create_directories(paths.temp_dir, ec);
    if (ec) return fail(Error::os(ec).context("Could not create " + paths.temp_dir.string()));
    const bool forge = loader == "forge";
    const std::string url = forge ? forge_installer_url(minecraft_version, loader_version)
                                  : neoforge_installer_url(loader_version);
    const stdfs::path installer =
        paths.temp_dir / (forge ? fmt::format("forge-{}-{}-installer.jar", minecraft_version, loader_version)
                                : fmt::format("neoforge-{}-installer.jar", loader_version));

    // Held while it downloads and runs, like every download's file, and removed however the
    // install ends.
    auto out = part_file::PartFile::create(installer);
    if (!out) return fail(std::move(out.error()).context("Could not write " + installer.string()));
    {
        // The digest is taken as the bytes pass through, so sink.hex() needs no second read of the
        // file. UINT64_MAX leaves the size without a practical limit, unlike the Fabric profile.
        body_download::FileSink sink(*out, UINT64_MAX, {}, digest::Algorithm::sha1);
        SKERRY_CHECK(fetch_counted(url, sink, {}, /*verified=*/true));
        // The file is finished before its digest is checked, and the check comes before Java is
        // even looked for; a wrong installer thus ends the function here.
        SKERRY_CHECK(out->finish());
        // Never run an installer whose bytes are not the ones the repository published.
        SKERRY_CHECK(check_published_sha1(url, loader, sink.hex()));
    }

    auto java = options.java ? options.java(minecraft_version, loader) : java_from_environment();
    if (!java) return fail(java.error());
    SKERRY_TRY(run, run_installer(*java, {"-jar", installer.string(), "--installClient", game_dir.string()},
                                  loader, options.installer_time_limit));
    if (run.status.success()) return {};
    // The reason is taken from stderr, then stdout, then the exit status, so an installer that
    // reports its trouble only on stdout is still quoted. White space alone counts as nothing.
    std::string reason = lossy_trimmed(run.stderr_text);
    if (reason.empty()) reason = lossy_trimmed(run.stdout_text);
    if (reason.empty()) reason = run.status.describe();
    return fail(fmt::format("{} installer failed: {}", loader, reason));
}

Result<void> write_install_record(const stdfs::path& game_dir, std::string_view minecraft_version,
                                  std::string_view loader, std::string_view loader_version) {
    Json record = Json::object();
    record["installedAt"] = timeutil::now_rfc3339_utc();
    record["loader"] = std::string(loader);
    record["loaderVersion"] = std::string(loader_version);
    record["minecraftVersion"] = std::string(minecraft_version);
    // For Forge 47.2.0 on Minecraft 1.20.1 this is cache/loaders/forge/1.20.1/47.2.0.json. All
    // three names become path parts, so they have to be checked before the call.
    const stdfs::path path = game_dir / "cache" / "loaders" / std::string(loader) /
                             std::string(minecraft_version) / (std::string(loader_version) + ".json");
    return fs::write_json_atomic(path, record);
}

Result<std::string> install(const paths::AppPaths& paths, const stdfs::path& game_dir,
                            std::string_view minecraft_version, std::string_view loader_name,
                            const std::optional<std::string>& loader_version, const InstallOptions& options) {
    // Everything below compares and builds names with this normalised form, not with the name the
    // caller gave.
    const std::string loader = normalise_name(loader_name);
    std::string version;
    if (needs_settling(loader_version)) {
        auto listed = versions(minecraft_version, loader);
        // A cancel is the answer, not a version missing upstream.
        if (!listed && transfer_control::cancelled()) return fail(std::move(listed.error()));
        // A failed lookup and an empty list end in the same message; only a cancel, handled above,
        // keeps its own error.
        if (!listed || listed->empty())
            return fail(
                fmt::format("No {} version is available for Minecraft {}", loader, minecraft_version));
        version = listed->front();
    } else {
        version = *loader_version;
    }
    // Checked after settling, so a version taken from the list has to pass as well as one from the
    // caller, and before either becomes part of a path.
    if (!minecraft::is_safe_component(minecraft_version))
        return fail("Minecraft version is not a valid folder name");
    if (!minecraft::is_safe_component(version)) return fail("Loader version is not a valid folder name");

    if (!profile_installed(game_dir, minecraft_version, loader, version)) {
        if (loader == "fabric") {
            SKERRY_CHECK(install_fabric(game_dir, minecraft_version, version,
                                        *version_id(minecraft_version, loader, version)));
        } else if (loader == "forge" || loader == "neoforge") {
            SKERRY_CHECK(install_forge_like(paths, game_dir, minecraft_version, loader, version, options));
        } else {
            return fail("Unsupported mod loader: " + loader);
        }
        // An installer can exit successfully and still leave no profile at the expected ID; this
        // turns that into an error instead of a record for a loader that cannot be launched.
        if (!profile_installed(game_dir, minecraft_version, loader, version))
            return fail(fmt::format(
                "{} installer completed but the launcher profile for Minecraft {} ({}) was not created",
                loader, minecraft_version, version));
    }
    // Reached also when the profile was already there, so installedAt tells of the latest
    // successful call, not of the first installation.
    SKERRY_CHECK(write_install_record(game_dir, minecraft_version, loader, version));
    return version;
}

}  // namespace skerryclient_lib::loaders
