/*
 * Adds up what a version would still download by walking its metadata: version document, client
 * jar, libraries, asset index and asset objects. Each document is taken from disk when it parses
 * there, otherwise fetched into memory and counted itself. Files are judged by length, and the
 * server is asked only when the metadata gives no size and no non-empty file is present. All
 * requests run one after another on one client, and the first one that fails ends the estimate
 * with its error.
 */
#include "minecraft/download_planner.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include <fstream>
#include <limits>
#include <set>
#include <unordered_set>

#include "config/endpoints.hpp"
#include "core/storage.hpp"
#include "minecraft/download.hpp"
#include "minecraft/library_paths.hpp"
#include "minecraft/rules.hpp"
#include "minecraft/safe_paths.hpp"
#include "transfer/api_request.hpp"

namespace skerryclient_lib::minecraft {

namespace {

// The comparison comes before the addition because a + b would wrap: with b = 10, an a above the
// maximum minus 10 yields the maximum.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

// Any failure of stat, not just a missing file, counts as not present.
std::optional<std::uint64_t> size_on_disk(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

// The announced length of a URL, without reading its body.
Result<std::uint64_t> probe_size(http::Client& client, std::string_view url) {
    http::Request request;
    request.url = endpoints::rewrite(url);
    // Filled only after headers with a status below 400, which is how a deliberate stop is told
    // from a request that failed earlier.
    std::optional<std::uint64_t> length;
    const std::string stop = "size known";
    auto on_headers = [&](const http::Response& head) -> Result<void> {
        if (head.status >= 400) return fail(status_error(head.status, request.url));
        // Without an announced length the answer is 0, so such a file adds nothing to the
        // estimate.
        length = head.content_length.value_or(0);
        return fail(stop);  // the body is never read
    };
    auto response = api_request::stream(
        client, request, [](std::string_view) -> Result<void> { return {}; }, on_headers);
    // A success means the request ended without the stop coming back as an error, so status and
    // length are read from the response instead.
    if (response) {
        if (response->status >= 400) return fail(status_error(response->status, request.url));
        return response->content_length.value_or(0);
    }
    // Both conditions are needed: an error with another message is a real failure even when the
    // length is already known.
    if (length && response.error().message() == stop) return *length;
    return fail(std::move(response.error()));
}

// Holds the whole body in memory, which suits the metadata documents it is used for. An HTTP error
// status becomes an error here, so callers never parse an error page.
Result<std::string> get_body(http::Client& client, std::string_view url) {
    http::Request request;
    request.url = endpoints::rewrite(url);
    SKERRY_TRY(response, api_request::send(client, request));
    if (response.status >= 400) return fail(status_error(response.status, request.url));
    return std::move(response.body);
}

}  // namespace

Result<std::uint64_t> missing_download_bytes(http::Client& client, const DownloadFile& file,
                                             const std::filesystem::path& destination) {
    const auto present = size_on_disk(destination);
    // There is no credit for part of a file: with a size of 1000 and 400 bytes on disk, the full
    // 1000 are counted.
    if (file.size != 0) return present && *present == file.size ? 0 : file.size;
    // With no size to compare, a non-empty file is taken as complete, which also saves the
    // request.
    if (present && *present > 0) return 0;
    return probe_size(client, file.url);
}

Result<std::uint64_t> estimate_version_download_bytes(const std::filesystem::path& game_dir,
                                                      std::string_view version_id) {
    // The id becomes part of paths below, so it has to pass before the first one is built.
    SKERRY_CHECK(check_version_id(version_id));
    http::ClientOptions options;
    options.connect_timeout = std::chrono::seconds(12);
    options.total_timeout = std::chrono::seconds(45);
    http::Client client(options);

    std::uint64_t total = 0;
    std::optional<VersionJson> version;
    // A cached document that cannot be read or parsed is no error; `version` stays empty and the
    // fetch below takes over.
    if (auto cached = fs::read_file_bytes(version_json_path(game_dir, version_id)))
        if (auto parsed = parse_version_json(*cached)) version = std::move(*parsed);
    if (!version) {
        SKERRY_TRY(manifest_body,
                   get_body(client, endpoints::url("gameMeta", "/mc/game/version_manifest_v2.json")));
        auto manifest = parse_version_manifest(manifest_body);
        if (!manifest) return fail("Mojang returned an invalid version manifest", manifest.error());
        const ManifestVersion* entry = nullptr;
        for (const auto& v : manifest->versions)
            if (v.id == version_id) {
                entry = &v;
                break;
            }
        if (!entry)
            return fail(fmt::format("Minecraft {} was not found in Mojang's version manifest", version_id));
        SKERRY_TRY(body, get_body(client, entry->url));
        auto parsed = parse_version_json(body);
        if (!parsed) return fail("Minecraft version metadata could not be parsed", parsed.error());
        version = std::move(*parsed);
        // A size of 0 in the manifest means none was given, so the length of the fetched body
        // stands in. The manifest's own bytes are not counted.
        total = entry->size != 0 ? entry->size : body.size();
    }

    SKERRY_TRY(client_bytes, missing_download_bytes(client, version->downloads.client,
                                                    client_jar_path(game_dir, version_id)));
    total = saturating_add(total, client_bytes);

    // Keyed by relative path, so a file named by several libraries is counted and probed once.
    std::set<std::string> seen;
    auto add_library_file = [&](const LibraryArtifact& artifact) -> Result<void> {
        if (!seen.insert(artifact.relative_path).second) return {};
        SKERRY_TRY(bytes, missing_download_bytes(client, artifact.file,
                                                 game_dir / "libraries" / artifact.relative_path));
        total = saturating_add(total, bytes);
        return {};
    };
    for (const Library& library : version->libraries) {
        if (!library_allowed(library)) continue;
        // A library without an artifact of its own can still contribute a native one, so this test
        // does not skip the rest of the loop.
        if (has_own_artifact(library))
            if (auto artifact = artifact_for_library(library)) SKERRY_CHECK(add_library_file(*artifact));
        auto native = native_artifact_for_library(library);
        // The lookup can fail, find nothing or give an empty path; all three are passed over
        // rather than ending the estimate.
        if (native && *native && !(*native)->relative_path.empty()) SKERRY_CHECK(add_library_file(**native));
    }

    const auto& ref = version->asset_index;
    // The id comes out of the version document and names a file below, so it is checked like the
    // version id.
    SKERRY_CHECK(check_component("asset index id", ref.id));
    std::optional<AssetIndex> index;
    if (auto cached = fs::read_file_bytes(asset_index_path(game_dir, ref.id)))
        if (auto parsed = parse_asset_index(*cached)) index = std::move(*parsed);
    if (!index) {
        SKERRY_TRY(body, get_body(client, ref.url));
        auto parsed = parse_asset_index(body);
        if (!parsed)
            return fail("Minecraft asset index could not be parsed while calculating download size",
                        parsed.error());
        index = std::move(*parsed);
        total = saturating_add(total, body.size());
    }
    std::unordered_set<std::string> hashes;
    for (const auto& [name, object] : index->objects) {
        // Two names sharing one 500-byte object add 500, not 1000. Objects of size 0 are left out
        // before the disk is asked.
        if (!hashes.insert(object.hash).second || object.size == 0) continue;
        const auto present = size_on_disk(asset_path(game_dir, object.hash));
        if (!present || *present != object.size) total = saturating_add(total, object.size);
    }
    return total;
}

}  // namespace skerryclient_lib::minecraft
