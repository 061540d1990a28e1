/*
 * Brings one game version into place under a game directory and reports progress as it goes.
 * prepare_version_files is the core: it loads the version document, lets an optional step supply
 * the library list, resolves library and native paths, then queues downloads in ranked groups of
 * one pool and waits on those groups in a fixed order. run_install_pipeline is the same pass with
 * its result dropped, and install_version wraps it in progress events. The version document has to
 * come first because it holds the URLs and digests of the rest, and the asset index has to be in
 * before its objects can be queued.
 */
#include "minecraft/install.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/file_read.hpp"
#include "config/endpoints.hpp"
#include "minecraft/asset_workers.hpp"
#include "minecraft/assets.hpp"
#include "minecraft/download.hpp"
#include "minecraft/download_pool.hpp"
#include "minecraft/file_integrity.hpp"
#include "minecraft/library_paths.hpp"
#include "minecraft/natives.hpp"
#include "minecraft/rules.hpp"
#include "minecraft/safe_paths.hpp"
#include "minecraft/version_json.hpp"
#include "transfer/api_request.hpp"
#include "transfer/transfer_control.hpp"

namespace skerryclient_lib::minecraft {

namespace {

constexpr std::string_view kManifestPath = "/mc/game/version_manifest_v2.json";

// The file system's own text is the message the page shows for an unreadable document.
Result<std::string> read_file(const stdfs::path& path) {
    return read_whole_file(path);
}

// A cached document that reads and parses is used with no network request, so an installed version
// can be prepared offline. A missing or unparsable one falls through to the manifest and is
// fetched into the same path.
Result<VersionJson> fetch_version_json(http::Client& client, const stdfs::path& game_dir,
                                       std::string_view id) {
    const auto json_path = version_json_path(game_dir, id);
    if (auto cached = read_file(json_path)) {
        if (auto parsed = parse_version_json(*cached)) return std::move(*parsed);
    }
    http::Request request;
    request.url = endpoints::url("gameMeta", kManifestPath);
    auto response = api_request::send(client, request);
    if (!response) {
        // A cancelled transfer keeps its own error, so the caller sees the cancellation and not a
        // message about Mojang being out of reach.
        if (transfer_control::cancelled()) return fail(std::move(response.error()));
        return fail("Could not contact Mojang and this Minecraft version is not cached", response.error());
    }
    if (response->status >= 400)
        return fail("Mojang version manifest request failed", status_error(response->status, request.url));
    auto manifest = parse_version_manifest(response->body);
    if (!manifest) return fail("Mojang returned an invalid version manifest", manifest.error());
    // Points into manifest->versions, so the manifest must stay alive and unchanged until the
    // download call below is done.
    const ManifestVersion* entry = nullptr;
    for (const auto& v : manifest->versions)
        if (v.id == id) {
            entry = &v;
            break;
        }
    if (!entry) return fail(fmt::format("Minecraft {} was not found in Mojang's version manifest", id));
    if (auto got = ensure_download_url(client, entry->url, entry->sha1, entry->size, json_path); !got)
        return fail("Could not download Minecraft version metadata", got.error());
    // The download leaves its bytes on disk, so the document is read back from the path that the
    // next run will use as its cache.
    SKERRY_TRY(text, read_file(json_path));
    auto parsed = parse_version_json(text);
    if (!parsed) return fail("Minecraft version metadata could not be parsed", parsed.error());
    return std::move(*parsed);
}

// Every library file, resolved before anything is fetched so that a bad coordinate or a path
// leaving the libraries folder stops the install with nothing written in its name.
struct PlannedLibrary {
    // False for a library the rules exclude. Its slot stays in the plan, so plan indexes match
    // those of the library list.
    bool allowed{false};
    // Empty for an allowed library that lists classifier JARs but no JAR of its own.
    std::optional<LibraryArtifact> artifact;
};

Result<std::vector<PlannedLibrary>> plan_libraries(const std::vector<Library>& libraries) {
    std::vector<PlannedLibrary> plan(libraries.size());
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const Library& library = libraries[i];
        if (!library_allowed(library)) continue;
        plan[i].allowed = true;
        // Only the failure matters here: a bad native coordinate or unsafe path stops the install
        // now. plan_natives resolves the same library again to get the path.
        SKERRY_CHECK(native_artifact_for_library(library));
        if (!has_own_artifact(library)) continue;
        SKERRY_TRY(artifact, artifact_for_library(library));
        plan[i].artifact = std::move(artifact);
    }
    return plan;
}

// The missing objects of an asset index already in place.
Result<std::vector<AssetObject>> missing_assets(const stdfs::path& game_dir, const AssetIndexRef& ref) {
    SKERRY_TRY(text, read_file(asset_index_path(game_dir, ref.id)));
    auto index = parse_asset_index(text);
    if (!index) return fail("Minecraft asset index could not be parsed", index.error());
    // Each hash becomes a file name in asset_path, so the check has to pass before the index is
    // used any further.
    if (auto safe = check_asset_hashes(*index); !safe)
        return fail("Minecraft asset index could not be parsed", safe.error());
    return collect_missing_assets(game_dir, distinct_objects(std::move(*index)));
}

// Ranks of the pool's groups: the order in which a step-by-step install meets them.
enum Rank : std::size_t { kClientRank, kLibraryRank, kNativeRank, kIndexRank, kAssetRank };

// The job owns its file description and destination, because it can run on a worker after the
// caller's variables, or the temporary passed for an asset, are gone.
DownloadPool::Job fetch(DownloadFile file, stdfs::path destination) {
    return [file = std::move(file), destination = std::move(destination)](http::Client& client) {
        return ensure_download_url(client, file.url, file.sha1, file.size, destination);
    };
}

// A file whose stamp shows it verified is checked on the spot; the rest go to the workers.
void queue_fetch(DownloadPool& pool, const std::shared_ptr<DownloadPool::Group>& group,
                 const DownloadFile& file, const stdfs::path& destination) {
    // The check captures by reference and so relies on submit running it before returning, while
    // the job from fetch holds copies and may run later.
    pool.submit(group, fetch(file, destination),
                [&] { return file_integrity::verified_without_reading(destination, file.sha1, file.size); });
}

}  // namespace

http::ClientOptions install_client_options() {
    http::ClientOptions options;
    options.low_speed_bytes = 1;
    options.low_speed_time = std::chrono::seconds(90);
    return options;
}

Result<void> run_install_pipeline(const stdfs::path& game_dir, std::string_view version_id,
                                  const StepReport& report, std::size_t concurrency) {
    // The empty LibraryStep makes the pass use the version's own library list.
    SKERRY_CHECK(prepare_version_files(game_dir, version_id, report, concurrency, {}));
    return {};
}

Result<PreparedVersion> prepare_version_files(const stdfs::path& game_dir, std::string_view version_id,
                                              const StepReport& report, std::size_t concurrency,
                                              const LibraryStep& library_step) {
    // The id becomes a folder and file name, so it is checked before any path is built from it.
    SKERRY_CHECK(check_version_id(version_id));
    const auto options = install_client_options();
    http::Client client(options);
    SKERRY_CHECK(create_layout(game_dir));
    SKERRY_CHECK(create_dirs(game_dir / "versions" / std::string(version_id)));

    SKERRY_TRY(version, fetch_version_json(client, game_dir, version_id));
    std::vector<Library> chosen;
    if (library_step) {
        SKERRY_TRY(list, library_step(version));
        chosen = std::move(list);
    }
    const std::vector<Library>& library_list = library_step ? chosen : version.libraries;
    SKERRY_TRY(libraries, plan_libraries(library_list));
    // This id comes from the version document and becomes a file name under assets/indexes, so it
    // is checked before asset_index_path uses it.
    SKERRY_CHECK(check_component("asset index id", version.asset_index.id));
    SKERRY_TRY(natives, plan_natives(game_dir, library_list, version_id));

    // Everything known from the version document goes into the one queue at once; the steps
    // below only report and then wait, in the order a step-by-step install would meet them.
    DownloadPool pool(std::clamp<std::size_t>(concurrency, 1, 64), options);
    auto index = pool.group(kIndexRank);
    const auto& ref = version.asset_index;
    // The size is given as 0, which file_integrity reads as any size, so a stamp for the index is
    // matched without an expected size.
    queue_fetch(pool, index, DownloadFile{ref.url, ref.sha1, 0, {}}, asset_index_path(game_dir, ref.id));

    report("Checking Minecraft client");
    auto jar = pool.group(kClientRank);
    queue_fetch(pool, jar, version.downloads.client, client_jar_path(game_dir, version_id));

    PreparedVersion prepared;
    report("Checking libraries");
    auto libs = pool.group(kLibraryRank);
    const std::size_t n = libraries.size();
    for (std::size_t k = 0; k < n; ++k) {
        if (!libraries[k].allowed) continue;
        // The count is the position in the whole list, skipped libraries included. With 45 allowed
        // libraries, k = 0, 20 and 40 report 1/45, 21/45 and 41/45; an excluded library at such a
        // position reports nothing.
        if (k % 20 == 0) report(fmt::format("Checking libraries \u00b7 {}/{}", k + 1, n));
        if (!libraries[k].artifact) continue;
        const auto& artifact = *libraries[k].artifact;
        prepared.class_path.push_back(game_dir / "libraries" / artifact.relative_path);
        // fetch copies the path, so the queued job is not affected when class_path grows and moves
        // its elements.
        queue_fetch(pool, libs, artifact.file, prepared.class_path.back());
    }
    auto native_jars = pool.group(kNativeRank);
    for (const auto& native : natives) queue_fetch(pool, native_jars, native.file, native.jar);

    // The assets start as soon as their index is in, without waiting on the libraries.
    auto assets = pool.group(kAssetRank, DownloadPool::Order::first_failed);
    // A failed index is kept in missing and returned only after the client, libraries and natives
    // have been waited on, so an error in one of those is the one reported.
    auto index_in = pool.wait(*index);
    Result<std::vector<AssetObject>> missing =
        index_in ? missing_assets(game_dir, ref)
                 : Result<std::vector<AssetObject>>(fail(std::move(index_in.error())));
    // No stamp check is passed for these, since the list already holds just the objects found
    // missing.
    if (missing)
        for (const auto& object : *missing)
            pool.submit(assets, fetch(DownloadFile{asset_url(object.hash), object.hash, object.size, {}},
                                      asset_path(game_dir, object.hash)));

    SKERRY_CHECK(pool.wait(*jar));
    SKERRY_CHECK(pool.wait(*libs));
    SKERRY_CHECK(pool.wait(*native_jars));
    // Unpacking reads the native JARs from disk, so it must come after the wait on their group.
    SKERRY_TRY(natives_dir, unpack_natives(game_dir, natives, version_id));
    prepared.natives_dir = std::move(natives_dir);

    report("Checking assets");
    if (!missing) return fail(std::move(missing.error()));
    if (!missing->empty()) {
        report(fmt::format("Downloading game assets \u00b7 {} files", missing->size()));
        if (auto done = pool.wait(*assets); !done)
            return fail("A Minecraft asset failed to download", std::move(done.error()));
    }
    report("complete");
    // Moved last, because ref and, without a library step, library_list refer into version.
    prepared.version = std::move(version);
    return prepared;
}

void emit_install_progress(InstallProgress& progress, std::string_view message) {
    // The pipeline calls this on its own thread, so a pause here also holds back the steps after
    // the report.
    transfer_control::wait_while_paused();
    // The lowered copy only selects the stage; the event carries the message as given.
    std::string lowered(message);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    std::string stage;
    if (lowered == "complete") {
        stage = "finalizing";
        // Leaves room for the 100 that install_version sends once the pipeline has returned.
        progress.percentage = 98;
    } else {
        // Each report adds 8 up to a ceiling of 96: from the initial 2 it goes 10, 18, 26 and so
        // on to 90, then 96. The sum is an int, so it cannot wrap in the 8-bit field.
        progress.percentage = static_cast<std::uint8_t>(std::min(progress.percentage + 8, 96));
        if (lowered.starts_with("checking") || lowered.starts_with("verifying"))
            stage = "verifying";
        else if (lowered.starts_with("preparing"))
            stage = "installing";
        else
            stage = "downloading";
    }
    if (!progress.events) return;
    Json payload = Json::object();
    payload["stage"] = stage;
    payload["message"] = std::string(message);
    payload["versionId"] = progress.version_id;
    payload["percentage"] = progress.percentage;
    progress.events->emit("download-progress", payload);
}

Result<void> install_version(EventSink& events, const stdfs::path& game_dir, std::string_view version_id,
                             std::size_t concurrency) {
    InstallProgress progress{&events, std::string(version_id)};
    SKERRY_CHECK(run_install_pipeline(
        game_dir, version_id, [&](std::string_view message) { emit_install_progress(progress, message); },
        concurrency));
    // Reached only when the whole pipeline succeeded; a failure returns above without a "complete"
    // stage.
    Json last = Json::object();
    last["stage"] = "complete";
    last["message"] = fmt::format("Minecraft {} ready", version_id);
    last["versionId"] = std::string(version_id);
    last["percentage"] = 100;
    events.emit("download-progress", last);
    return {};
}

}  // namespace skerryclient_lib::minecraft
