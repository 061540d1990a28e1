/*
 * Makes a game version and its mod loader ready on disk, then starts the game.
 * prepare_and_spawn_version hands prepare_version_files a callback, loader_step, which returns the
 * joined library list and leaves main class and arguments in a shared LoaderParts. Those parts are
 * read only after preparation has succeeded, when they go to spawn_game together with the class
 * path and natives folder. For Fabric, profiles under the versions folder double as a cache, which
 * is consulted before the network.
 */
#include "launch/prepare.hpp"

#include <algorithm>

#include "base/file_read.hpp"
#include "base/http.hpp"
#include "base/text.hpp"
#include "config/endpoints.hpp"
#include "core/slugify.hpp"
#include "launch/arguments.hpp"
#include "launch/file_write.hpp"
#include "launch/panorama_preview.hpp"
#include "launch/spawn_game.hpp"
#include "loaders/loader_profile.hpp"
#include "minecraft/install.hpp"
#include "minecraft/library_paths.hpp"
#include "minecraft/safe_paths.hpp"
#include "transfer/api_request.hpp"
#include "transfer/transfer_control.hpp"

namespace skerryclient_lib::minecraft {

namespace {

namespace stdfs = std::filesystem;

// Collects what the chosen loader contributes to the start command. For vanilla only main_class is
// filled and the argument lists stay empty.
struct LoaderParts {
    std::vector<Library> libraries;
    std::string main_class;
    std::vector<std::string> game_args;
    std::vector<std::string> jvm_args;
};

// The error_code form does not throw, so a path that cannot be examined counts as not being a
// file.
bool is_regular(const stdfs::path& p) {
    std::error_code ec;
    return stdfs::is_regular_file(p, ec);
}

// A concrete version is returned without any lookup. Blank or "latest" takes the newest cached
// profile first, so a launch with a cached loader does not need the version list; Fabric Meta is
// asked only when the cache has none.
Result<std::string> fabric_loader_version(http::Client& client, const stdfs::path& game_dir,
                                          const std::string& game_version, const std::string& requested) {
    auto trimmed = std::string(text::trim(requested));
    if (!trimmed.empty() && !text::ascii_equals_ignoring_case(trimmed, "latest")) return requested;
    if (auto cached = cached_fabric_loader(game_dir, game_version)) return *cached;
    http::Request req;
    req.url = endpoints::url("fabricMeta", "/v2/versions/loader/" + game_version);
    auto response = api_request::send(client, req);
    // A cancel is the answer, not an unreachable service.
    if (!response && transfer_control::cancelled()) return fail(std::move(response.error()));
    if (!response || !response->ok())
        return fail("Could not contact Fabric Meta and no cached Fabric profile exists");
    auto list = parse_fabric_loader_list(response->body);
    if (!list) return fail("Could not contact Fabric Meta and no cached Fabric profile exists", list.error());
    if (list->empty()) return fail("No Fabric Loader version is available for this Minecraft version");
    // The first stable entry in the service's order wins. With an unstable entry first and a
    // stable one second, the second is chosen; with no stable entry at all, the first of the list
    // is used.
    for (const auto& entry : *list)
        if (entry.loader.stable) return entry.loader.version;
    return list->front().loader.version;
}

Result<LoaderParts> fabric_parts(http::Client& client, const stdfs::path& game_dir,
                                 const VersionJson& version, const std::string& game_version,
                                 const std::string& requested) {
    SKERRY_TRY(loader, fabric_loader_version(client, game_dir, game_version, requested));
    // cached_fabric_loader searches for folder names of this same shape, with the game version
    // passed through slugify too, so the two must be changed together.
    auto id = "fabric-loader-" + slugify(loader) + "-" + slugify(game_version);
    SKERRY_CHECK(check_version_id(id));
    auto file = game_dir / "versions" / id / (id + ".json");
    // A placeholder error that lets both branches assign the variable; each one replaces it or
    // returns.
    Result<FabricProfile> profile = fail("");
    // A profile on disk is used without a request. If it does not parse, the launch fails here and
    // no download is tried in its place.
    if (is_regular(file)) {
        auto bytes = read_whole_file(file);
        if (!bytes) return fail(std::move(bytes.error()));
        profile = parse_fabric_profile(*bytes);
        if (!profile) return fail("Cached Fabric launcher profile is invalid", profile.error());
    } else {
        http::Request req;
        req.url = endpoints::url("fabricMeta",
                                 "/v2/versions/loader/" + game_version + "/" + loader + "/profile/json");
        auto response = api_request::send(client, req);
        if (!response && transfer_control::cancelled()) return fail(std::move(response.error()));
        if (!response) return fail("Could not download Fabric profile", response.error());
        if (!response->ok()) return fail("Fabric profile download failed");
        // Parsed before it is stored, so a body that is not a valid profile does not enter the
        // cache. The file receives the response body unchanged.
        profile = parse_fabric_profile(response->body);
        if (!profile) return fail("Fabric returned an invalid launcher profile", profile.error());
        SKERRY_CHECK(create_dirs(file.parent_path()));
        SKERRY_CHECK(launch::write_replacing(file, response->body));
    }
    LoaderParts parts;
    parts.libraries = version.libraries;
    parts.libraries.insert(parts.libraries.end(), profile->libraries.begin(), profile->libraries.end());
    // For other game versions the joined list stays as it is, with the version's libraries ahead
    // of the loader's.
    if (game_version == "1.21.4") parts.libraries = dedupe_libraries(parts.libraries);
    parts.main_class = profile->main_class;
    parts.game_args = expand_arguments(profile->arguments.game);
    parts.jvm_args = expand_arguments(profile->arguments.jvm);
    return parts;
}

}  // namespace

// Reads the loader version out of folder names under versions, without opening the profiles. The
// name between prefix and suffix is the answer, so it comes back in its slugified form.
std::optional<std::string> cached_fabric_loader(const stdfs::path& game_dir, std::string_view game_version) {
    const std::string prefix = "fabric-loader-";
    const std::string suffix = "-" + slugify(game_version);
    struct Candidate {
        std::string loader;
        std::optional<stdfs::file_time_type> modified;
    };
    std::vector<Candidate> found;
    std::error_code ec;
    // A missing versions folder sets ec and skips the loop, giving nullopt. An error midway ends
    // the loop but keeps the candidates found so far. Trouble with a single entry goes to e2
    // instead, so it does not stop the scan.
    for (stdfs::directory_iterator it(game_dir / "versions", ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (!it->is_directory(e2)) continue;
        auto name = text::from_utf8_lossy(it->path().filename().native());
        // The length test keeps prefix and suffix from sharing the dash between them. For a game
        // slug X, the name fabric-loader-X has 15 characters and matches both ends, but 14 + 2 are
        // needed; without the test the substr length below would be 15 - 14 - 2, which wraps
        // around to a huge number.
        if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) ||
            !name.ends_with(suffix))
            continue;
        // fabric_parts reads this JSON file, so a folder without it is no usable cache entry.
        if (!is_regular(it->path() / (it->path().filename().native() + ".json"))) continue;
        Candidate c{name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()), std::nullopt};
        // The age is that of the folder, not of the JSON inside. If it cannot be read, the
        // candidate stays but sorts behind those with a time.
        auto t = stdfs::last_write_time(it->path(), e2);
        if (!e2) c.modified = t;
        found.push_back(std::move(c));
    }
    // Newest first. The stable sort keeps entries with equal times, or with none, in the order the
    // directory listed them.
    std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        if (a.modified && b.modified) return *a.modified > *b.modified;
        return a.modified.has_value() && !b.modified.has_value();
    });
    if (found.empty()) return std::nullopt;
    return found.front().loader;
}

// Runs in a fixed order: files and loader, then the optional preview, then the process. A failure
// in the first step returns before anything is started.
Result<process::Child> prepare_and_spawn_version(const launch::LaunchRequest& request) {
    const auto& game_dir = request.game_dir;
    const auto& version_id = request.profile.version;

    http::ClientOptions options = install_client_options();
    options.user_agent = "SkerryClient/1.3.14";
    http::Client client(options);

    // Lower case serves the comparisons here; the Forge lookup and its messages use the profile's
    // own spelling.
    const auto loader = text::ascii_lower(request.profile.mod_loader);
    LoaderParts parts;
    // The loader's libraries join the version's before anything is checked, so that every
    // library and native is looked at once.
    auto loader_step = [&](const VersionJson& version) -> Result<std::vector<Library>> {
        if (loader.empty() || loader == "vanilla") {
            parts.main_class = version.main_class;
            return version.libraries;
        }
        if (loader == "fabric") {
            SKERRY_TRY(fabric, fabric_parts(client, game_dir, version, version_id,
                                            request.profile.loader_version.value_or("latest")));
            parts = std::move(fabric);
            // Only the libraries are moved out to the caller. The main class and arguments stay in
            // parts for the start below.
            return std::move(parts.libraries);
        }
        if (loader == "forge" || loader == "neoforge") {
            SKERRY_TRY(chain, find_loader_profile(game_dir, version_id, request.profile.mod_loader,
                                                  request.profile.loader_version));
            if (text::trim(chain.main_class).empty())
                return fail("Installed " + request.profile.mod_loader + " profile is missing its main class");
            std::vector<Library> libraries = version.libraries;
            libraries.insert(libraries.end(), chain.libraries.begin(), chain.libraries.end());
            parts.main_class = chain.main_class;
            parts.game_args = expand_arguments(chain.arguments.game);
            // The old single-string form is used only when the argument list expands to nothing,
            // so the two forms are not combined.
            if (parts.game_args.empty() && !text::trim(chain.minecraft_arguments).empty())
                parts.game_args = split_legacy_arguments(chain.minecraft_arguments);
            parts.jvm_args = expand_arguments(chain.arguments.jvm);
            return libraries;
        }
        return fail("Unsupported mod loader: " + loader);
    };
    SKERRY_TRY(prepared,
               prepare_version_files(
                   game_dir, version_id, [](std::string_view) {}, request.download_concurrency, loader_step));

    // The preview is optional: its result is dropped and the launch goes on without it. The folder
    // must exist already, because prepare_panorama_preview would otherwise create it.
    if (request.companion && request.panorama_dir) {
        std::error_code ec;
        if (stdfs::is_directory(*request.panorama_dir, ec))
            (void)prepare_panorama_preview(game_dir, prepared.version.asset_index.id, version_id,
                                           *request.panorama_dir);
    }

    // inputs keeps a pointer to prepared.version, so prepared must outlive the spawn_game call.
    GameInputs inputs{.version = &prepared.version,
                      .main_class = parts.main_class,
                      .class_path = std::move(prepared.class_path),
                      .natives_dir = prepared.natives_dir,
                      .loader_game_args = std::move(parts.game_args),
                      .loader_jvm_args = std::move(parts.jvm_args)};
    return spawn_game(request, inputs);
}

}  // namespace skerryclient_lib::minecraft
