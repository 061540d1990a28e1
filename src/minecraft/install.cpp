#include "minecraft/install.hpp"

#include <fmt/format.h>


#include "minecraft/asset_workers.hpp"
#include "minecraft/assets.hpp"
#include "minecraft/download.hpp"
#include "base/file_read.hpp"
#include "config/endpoints.hpp"
#include "minecraft/file_integrity.hpp"
#include "minecraft/library_paths.hpp"
#include "minecraft/natives.hpp"
#include "minecraft/rules.hpp"
#include "minecraft/safe_paths.hpp"
#include "minecraft/transfer_control.hpp"
#include "minecraft/version_json.hpp"

namespace skerryclient_lib::minecraft {

namespace {

constexpr std::string_view kManifestPath = "/mc/game/version_manifest_v2.json";

// The file system's own text is the message the page shows for an unreadable document.
Result<std::string> read_file(const stdfs::path& path) { return read_whole_file(path); }

Result<VersionJson> fetch_version_json(http::Client& client, const stdfs::path& game_dir, std::string_view id) {
    const auto json_path = version_json_path(game_dir, id);
    if (auto cached = read_file(json_path)) {
        if (auto parsed = parse_version_json(*cached)) return std::move(*parsed);
    }
    SKERRY_CHECK(transfer_control::checkpoint());
    http::Request request;
    request.url = endpoints::url("gameMeta", kManifestPath);
    auto response = client.send(request, transfer_control::checkpoint);
    if (!response) {
        if (transfer_control::CANCELLED.load()) return fail(std::move(response.error()));
        return fail("Could not contact Mojang and this Minecraft version is not cached", response.error());
    }
    if (response->status >= 400)
        return fail("Mojang version manifest request failed", status_error(response->status, request.url));
    auto manifest = parse_version_manifest(response->body);
    if (!manifest) return fail("Mojang returned an invalid version manifest", manifest.error());
    const ManifestVersion* entry = nullptr;
    for (const auto& v : manifest->versions)
        if (v.id == id) {
            entry = &v;
            break;
        }
    if (!entry) return fail(fmt::format("Minecraft {} was not found in Mojang's version manifest", id));
    if (auto got = ensure_download_url(client, entry->url, entry->sha1, entry->size, json_path); !got)
        return fail("Could not download Minecraft version metadata", got.error());
    SKERRY_TRY(text, read_file(json_path));
    auto parsed = parse_version_json(text);
    if (!parsed) return fail("Minecraft version metadata could not be parsed", parsed.error());
    return std::move(*parsed);
}

// Every library file, resolved before anything is fetched so that a bad coordinate or a path
// leaving the libraries folder stops the install with nothing written in its name.
struct PlannedLibrary {
    bool allowed{false};
    std::optional<LibraryArtifact> artifact;
};

Result<std::vector<PlannedLibrary>> plan_libraries(const VersionJson& version) {
    std::vector<PlannedLibrary> plan(version.libraries.size());
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const Library& library = version.libraries[i];
        if (!library_allowed(library)) continue;
        plan[i].allowed = true;
        SKERRY_CHECK(native_artifact_for_library(library));
        if (!has_own_artifact(library)) continue;
        SKERRY_TRY(artifact, artifact_for_library(library));
        plan[i].artifact = std::move(artifact);
    }
    return plan;
}

Result<std::vector<AssetObject>> missing_assets(http::Client& client, const stdfs::path& game_dir,
                                                const AssetIndexRef& ref) {
    SKERRY_CHECK(check_component("asset index id", ref.id));
    const auto index_path = asset_index_path(game_dir, ref.id);
    SKERRY_CHECK(ensure_download_url(client, ref.url, ref.sha1, 0, index_path));
    SKERRY_TRY(text, read_file(index_path));
    auto index = parse_asset_index(text);
    if (!index) return fail("Minecraft asset index could not be parsed", index.error());
    if (auto safe = check_asset_hashes(*index); !safe)
        return fail("Minecraft asset index could not be parsed", safe.error());
    return collect_missing_assets(game_dir, distinct_objects(std::move(*index)));
}

}  // namespace

http::ClientOptions install_client_options() {
    http::ClientOptions options;
    options.low_speed_bytes = 1;
    options.low_speed_time = std::chrono::seconds(90);
    return options;
}

Result<void> run_install_pipeline(const stdfs::path& game_dir, std::string_view version_id, const StepReport& report) {
    SKERRY_CHECK(check_version_id(version_id));
    const auto options = install_client_options();
    http::Client client(options);
    SKERRY_CHECK(create_layout(game_dir));
    SKERRY_CHECK(create_dirs(game_dir / "versions" / std::string(version_id)));

    SKERRY_TRY(version, fetch_version_json(client, game_dir, version_id));
    SKERRY_TRY(libraries, plan_libraries(version));
    SKERRY_CHECK(check_component("asset index id", version.asset_index.id));

    report("Checking Minecraft client");
    const auto& jar = version.downloads.client;
    SKERRY_CHECK(ensure_download_url(client, jar.url, jar.sha1, jar.size, client_jar_path(game_dir, version_id)));

    report("Checking libraries");
    const std::size_t n = libraries.size();
    for (std::size_t k = 0; k < n; ++k) {
        if (!libraries[k].allowed) continue;
        if (k % 20 == 0) report(fmt::format("Checking libraries \u00b7 {}/{}", k + 1, n));
        if (!libraries[k].artifact) continue;
        const auto& artifact = *libraries[k].artifact;
        SKERRY_CHECK(ensure_download_url(client, artifact.file.url, artifact.file.sha1, artifact.file.size,
                                         game_dir / "libraries" / artifact.relative_path));
    }

    SKERRY_CHECK(install_natives(client, game_dir, version.libraries, version_id));

    report("Checking assets");
    SKERRY_TRY(missing, missing_assets(client, game_dir, version.asset_index));
    if (!missing.empty()) {
        report(fmt::format("Downloading game assets \u00b7 {} files", missing.size()));
        SKERRY_CHECK(download_assets(std::move(missing), game_dir, options));
    }
    report("complete");
    return {};
}

void emit_install_progress(InstallProgress& progress, std::string_view message) {
    transfer_control::wait_while_paused();
    std::string lowered(message);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    std::string stage;
    if (lowered == "complete") {
        stage = "finalizing";
        progress.percentage = 98;
    } else {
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

Result<void> install_version(EventSink& events, const stdfs::path& game_dir, std::string_view version_id) {
    InstallProgress progress{&events, std::string(version_id)};
    SKERRY_CHECK(run_install_pipeline(game_dir, version_id,
                                      [&](std::string_view message) { emit_install_progress(progress, message); }));
    Json last = Json::object();
    last["stage"] = "complete";
    last["message"] = fmt::format("Minecraft {} ready", version_id);
    last["versionId"] = std::string(version_id);
    last["percentage"] = 100;
    events.emit("download-progress", last);
    return {};
}

}  // namespace skerryclient_lib::minecraft
