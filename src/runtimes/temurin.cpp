#include "runtimes/temurin.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <optional>
#include <system_error>

#include "base/archive.hpp"
#include "base/http.hpp"
#include "base/text.hpp"
#include "config/endpoints.hpp"
#include "platform/host.hpp"
#include "runtimes/java.hpp"
#include "transfer/api_request.hpp"
#include "transfer/body_download.hpp"
#include "transfer/part_file.hpp"
#include "transfer/transfer_control.hpp"

namespace skerryclient_lib::java {

namespace {

namespace tc = transfer_control;
namespace stdfs = std::filesystem;

constexpr std::size_t kPiece = 64 * 1024;

Error unsupported(std::uint32_t major) {
    return Error("Java " + std::to_string(major) + " is not a supported SkerryClient runtime");
}

http::Client download_client() {
    http::ClientOptions options;
    options.connect_timeout = std::chrono::seconds(20);
    return http::Client(options);
}

Error status_error(long status, const std::string& url) {
    return Error("HTTP status " + std::to_string(status) + " for " + url);
}

// Streams the archive to `file`, reporting the archive's own bytes as the transfer's. The answer
// holds the file until the install is done with it, so that a sweep of partial downloads leaves it.
Result<part_file::PartFile> download_archive(const std::string& url, const stdfs::path& file,
                                             const DownloadProgress& progress) {
    auto client = download_client();
    SKERRY_CHECK(tc::checkpoint());
    SKERRY_TRY(part, part_file::PartFile::create(file, 0666));
    body_download::FileSink sink(part, UINT64_MAX, std::string(), std::nullopt,
                                 "Could not write " + file.string());
    // No digest checks the archive and its java is run as the game's: its bytes stay on https.
    body_download::Download request{.url = url, .status_error = [](long status, const std::string& u) {
                                        return Error("Temurin runtime download failed",
                                                     status_error(status, u));
                                    }};
    // Reported every 64 KiB, not every network block: each report is an event to the page.
    std::uint64_t reported = 0;
    request.on_progress = [&](std::uint64_t downloaded, std::uint64_t total) {
        if (downloaded >= reported && downloaded - reported < kPiece && downloaded != total) return;
        reported = downloaded;
        tc::set_counts(downloaded, total);
        if (progress) progress(downloaded, total);
    };
    auto fetched = body_download::fetch(client, request, sink);
    // A cancelled or failed download leaves its partial archive, which the next attempt replaces;
    // a refused answer leaves none.
    if (!fetched) {
        if (sink.size() > 0) part.keep();
        return fail(std::move(fetched.error()));
    }
    if (reported != fetched->size) {
        const std::uint64_t total = fetched->announced.value_or(0);
        tc::set_counts(fetched->size, total);
        if (progress) progress(fetched->size, total);
    }
    if (auto closed = part.finish(); !closed)
        return fail(std::move(closed.error()).context("Could not write " + file.string()));
    // From here the archive stays until the install removes it (or a later attempt replaces it).
    part.keep();
    return part;
}

void remove_tree_quietly(const stdfs::path& p) {
    std::error_code ec;
    stdfs::remove_all(p, ec);
}

}  // namespace

std::string temurin_archive_path(std::uint32_t major, std::string_view image_type) {
    return "/v3/binary/latest/" + std::to_string(major) + "/ga/" + std::string(host::kAdoptiumOs) + "/" +
           std::string(host::kAdoptiumArch) + "/" + std::string(image_type) + "/hotspot/normal/eclipse";
}

Result<void> extract_runtime_archive(const stdfs::path& archive_file, const stdfs::path& destination) {
    // Some 200 MB unpack for over a second: a Cancel is heard between entries. A Pause is not:
    // the archive's bytes are all in, and the step ends while the page holds the run.
    // A download that joined the bytes of two builds can still unpack: the gzip trailer (which
    // the unpack leaves unchecked) tells, before anything of it is activated.
    SKERRY_CHECK(archive::check_gzip(archive_file, [] { return tc::unless_cancelled(); }));
    SKERRY_CHECK(archive::extract_tar_gz(archive_file, destination, archive::Placement{},
                                         [] { return tc::unless_cancelled(); }));
    return {};
}

Result<std::string> install_temurin_runtime(const paths::AppPaths& paths, std::uint32_t major, bool force,
                                            const DownloadProgress& progress) {
    const auto row = managed_runtime(major);
    if (!row) return fail(unsupported(major));
    migrate_legacy_runtime(paths, major, row->image_type);
    const auto target = runtime_directory(paths, major);
    const auto executable = bundled_executable(paths, major);
    if (is_plain_file(executable) && !force) return text::from_utf8_lossy(executable.string());

    std::error_code ec;
    const auto& temp = paths.temp_dir;
    stdfs::create_directories(temp, ec);
    if (ec) return fail(Error::os(ec).context("Could not create " + temp.string()));
    const std::string m = std::to_string(major);
    const auto archive_file = temp / ("temurin-" + m + "-" + std::string(row->image_type) + ".tar.gz.part");
    const auto extract_dir = temp / ("java-" + m + "-extract");
    const auto previous_dir = temp / ("java-" + m + "-previous");

    const std::string url = endpoints::url("adoptiumApi", temurin_archive_path(major, row->image_type));
    SKERRY_TRY(archive, download_archive(url, archive_file, progress));

    if (stdfs::is_directory(extract_dir, ec)) {
        stdfs::remove_all(extract_dir, ec);
        if (ec) return fail(Error::os(ec).context("Could not remove " + extract_dir.string()));
    }
    stdfs::create_directories(extract_dir, ec);
    if (ec) return fail(Error::os(ec).context("Could not create " + extract_dir.string()));
    // However the install ends (a cancel, a hostile entry, no Java inside) no half runtime stays.
    struct UnpackFolder {
        const stdfs::path& dir;
        ~UnpackFolder() { remove_tree_quietly(dir); }
    } unpacked{extract_dir};
    SKERRY_CHECK(extract_runtime_archive(archive_file, extract_dir));

    const auto home = find_java_home(extract_dir);
    if (!home) return fail("Downloaded archive did not contain Java");
    // The last moment a cancel undoes the install: from here the runtime is swapped in.
    SKERRY_CHECK(tc::unless_cancelled());

    if (stdfs::exists(stdfs::symlink_status(previous_dir, ec))) {
        stdfs::remove_all(previous_dir, ec);
        if (ec) return fail(Error::os(ec).context("Could not remove " + previous_dir.string()));
    }
    if (stdfs::is_directory(target, ec)) {
        stdfs::rename(target, previous_dir, ec);
        if (ec) return fail("Could not stage the existing Java " + m + " runtime", Error::os(ec));
    }
    stdfs::create_directories(target.parent_path(), ec);
    if (auto moved = move_directory(*home, target); !moved) {
        remove_tree_quietly(target);
        if (stdfs::is_directory(previous_dir, ec)) stdfs::rename(previous_dir, target, ec);
        return fail("Could not activate Java " + m, std::move(moved.error()));
    }
    if (stdfs::is_directory(previous_dir, ec)) remove_tree_quietly(previous_dir);
    stdfs::remove(archive_file, ec);
    remove_tree_quietly(extract_dir);

    if (!is_plain_file(executable))
        return fail("Java " + m + " installed but the Java executable was not found");
    return text::from_utf8_lossy(executable.string());
}

Result<std::uint64_t> estimate_runtime_download_bytes(const paths::AppPaths& paths, std::uint32_t major) {
    const auto row = managed_runtime(major);
    if (!row) return fail(unsupported(major));
    migrate_legacy_runtime(paths, major, row->image_type);
    if (is_plain_file(bundled_executable(paths, major))) return std::uint64_t{0};

    http::ClientOptions options;
    options.connect_timeout = std::chrono::seconds(12);
    options.total_timeout = std::chrono::seconds(45);
    http::Client client(options);
    const std::string url = endpoints::url("adoptiumApi", temurin_archive_path(major, row->image_type));
    std::optional<std::uint64_t> length;
    // Only the headers are wanted: the body is refused as soon as they are in.
    auto on_headers = [&](const http::Response& head) -> Result<void> {
        if (head.status >= 400)
            return fail("Could not calculate the Temurin runtime download size",
                        status_error(head.status, url));
        length = head.content_length;
        return fail("headers read");
    };
    http::Request request;
    request.url = url;
    auto response = api_request::stream(
        client, request, [](std::string_view) -> Result<void> { return {}; }, on_headers);
    if (response) {
        if (response->status >= 400)
            return fail("Could not calculate the Temurin runtime download size",
                        status_error(response->status, url));
        return response->content_length.value_or(0);
    }
    if (response.error().message() == "headers read") return length.value_or(0);
    return fail(std::move(response.error()));
}

}  // namespace skerryclient_lib::java

namespace skerryclient_lib::commands {

namespace {

Json percentage_of(std::uint64_t downloaded, std::uint64_t total) {
    const double value =
        total > 0 ? static_cast<double>(downloaded) * 100.0 / static_cast<double>(total) : 0.0;
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

}  // namespace

Result<std::string> setup_java(EventSink& events, const paths::AppPaths& paths, std::uint32_t major,
                               bool force) {
    const std::string version = std::to_string(major);
    events.emit("java-setup-progress",
                Json{{"stage", "starting"}, {"javaVersion", version}, {"percentage", 0}});
    auto on_piece = [&](std::uint64_t downloaded, std::uint64_t total) {
        events.emit("java-setup-progress", Json{{"stage", "downloading"},
                                                {"javaVersion", version},
                                                {"downloaded", downloaded},
                                                {"total", total},
                                                {"percentage", percentage_of(downloaded, total)}});
    };
    SKERRY_TRY(path, java::install_temurin_runtime(paths, major, force, on_piece));
    events.emit("java-setup-progress",
                Json{{"stage", "complete"}, {"javaVersion", version}, {"percentage", 100}});
    return path;
}

}  // namespace skerryclient_lib::commands
