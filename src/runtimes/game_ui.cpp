/*
 * Installs the companion JAR for a Minecraft version and loader, and prepares what a profile needs
 * around it. Preparing a profile runs in a fixed order: pick the target, clear stray JARs, install
 * the bundled JAR, try the hosted patch, validate the result, then stage the web runtime and
 * Fabric API. Results travel as JSON reports, in which a missing target or JAR is a skip and not
 * an error. The installed JAR and its marker belong to a target, so profiles that resolve to the
 * same target share them.
 */
#include "runtimes/game_ui.hpp"

#include <system_error>

#include "base/digest.hpp"
#include "base/file_read.hpp"
#include "base/text.hpp"
#include "core/profiles.hpp"
#include "core/slugify.hpp"
#include "core/storage.hpp"
#include "runtimes/companion_patch.hpp"
#include "runtimes/fabric_api.hpp"
#include "runtimes/file_ops.hpp"
#include "runtimes/webosr.hpp"

namespace skerryclient_lib::companion {

namespace {

// Follows links, and counts a path that cannot be examined as not regular.
bool is_regular(const stdfs::path& p) {
    std::error_code ec;
    return stdfs::is_regular_file(p, ec);
}

// File names may hold bytes that are not UTF-8, which JSON text must be, so the path is converted
// before it enters a report.
std::string shown(const stdfs::path& p) { return text::from_utf8_lossy(p.string()); }

// Stray companion JARs in a profile's own mods folder would load twice beside the staged one.
Result<void> remove_stray_companions(const stdfs::path& mods) {
    std::error_code ec;
    // A profile without a mods folder has nothing to clear, which is a success.
    if (!stdfs::is_directory(mods, ec)) return {};
    // Matching files are gathered first and deleted after the listing ends, so the folder does not
    // change under the iterator.
    auto pass = [&](auto matches) -> Result<void> {
        std::vector<stdfs::path> doomed;
        stdfs::directory_iterator it(mods, ec);
        if (ec) return fail(Error::os(ec).context("Could not list " + mods.string()));
        for (; it != stdfs::directory_iterator(); it.increment(ec)) {
            if (ec) return fail(Error::os(ec).context("Could not list " + mods.string()));
            // The entry's own status is read, not that of a link's destination, so symbolic links
            // are left in place whatever their name.
            const auto status = it->symlink_status(ec);
            if (ec) return fail(Error::os(ec).context("Could not read " + it->path().string()));
            const std::string name = text::from_utf8_lossy(it->path().filename().string());
            if (stdfs::is_regular_file(status) && name.ends_with(".jar") && matches(name)) doomed.push_back(it->path());
        }
        // Deletion is best effort: a JAR that cannot be removed does not stop the preparation,
        // unlike a folder that cannot be listed.
        for (const auto& p : doomed) runtime_files::remove_quietly(p);
        return {};
    };
    SKERRY_CHECK(pass([](const std::string& n) { return n.starts_with("skerryclient-hud-"); }));
    return pass([](const std::string& n) {
        return n.starts_with("skerryclient-companion-") || n.starts_with("skerryclient-hud-");
    });
}

}  // namespace

stdfs::path resource_jar(const stdfs::path& resource_root, const CompanionTarget& target) {
    return resource_root / "resources" / "companion" / target.filename;
}

Result<Json> install_bundled_jar(const paths::AppPaths& paths, const stdfs::path& resource_root,
                                 const CompanionTarget& target) {
    const auto folder = paths.components_dir / "companion";
    std::error_code ec;
    stdfs::create_directories(folder, ec);
    if (ec) return fail(Error::os(ec).context("Could not create " + folder.string()));
    const auto source = resource_jar(resource_root, target);
    const auto jar = installed_jar(paths, target);
    const auto marker = target_marker(paths, target);

    // Without a bundled resource, a JAR installed earlier is kept as long as it validates.
    // Otherwise the JAR and its marker are removed together, and the caller gets a report with
    // "skipped" set instead of an error.
    if (!is_regular(source)) {
        const bool ready = is_regular(jar) && validate_companion_jar(jar);
        if (!ready) {
            runtime_files::remove_quietly(jar);
            runtime_files::remove_quietly(marker);
        }
        return Json{{"ready", ready},
                    {"optional", true},
                    {"skipped", !ready},
                    {"targetId", target.id},
                    {"minecraftVersion", target.minecraft_version},
                    {"loader", target.loader}};
    }
    // The resource is checked before the installed JAR is touched, so a broken resource fails here
    // and leaves the earlier install as it was.
    SKERRY_CHECK(validate_companion_jar(source));
    auto bytes = read_whole_file(source);
    if (!bytes) return fail("Could not read bundled SkerryUI target " + source.string(), bytes.error());
    const std::string resource_digest = digest::sha256_hex(*bytes);

    // An installed file that is missing or fails validation has no digest to compare and so is
    // replaced.
    bool valid = is_regular(jar) && validate_companion_jar(jar).has_value();
    std::optional<std::string> installed_digest;
    if (valid) {
        if (auto have = fs::read_file_bytes(jar)) installed_digest = digest::sha256_hex(*have);
    } else {
        // The marker goes with the JAR, or it would go on describing a file that is no longer
        // there.
        runtime_files::remove_quietly(marker);
        runtime_files::remove_quietly(jar);
    }
    const auto recorded = read_marker(marker);
    // Kept: the same bytes as the resource, or the hosted patch its marker describes.
    const bool keep = valid && (installed_digest == resource_digest || recorded == installed_digest);
    if (!keep) {
        // The new JAR is written and validated under a temporary name first, so until that has
        // succeeded a valid installed JAR stays in place.
        const auto temp = temporary_jar(jar);
        runtime_files::remove_quietly(temp);
        // write_file has already wrapped the system error in a message of its own, so its cause,
        // when there is one, is taken out to avoid naming the same failure twice.
        if (auto w = runtime_files::write_file(temp, *bytes); !w)
            return fail("Could not stage " + temp.string(), w.error().cause() ? *w.error().cause() : w.error());
        SKERRY_CHECK(validate_companion_jar(temp));
        // Looks at the path itself, so a dangling link in the JAR's place is removed as well.
        if (stdfs::exists(stdfs::symlink_status(jar, ec))) {
            stdfs::remove(jar, ec);
            if (ec) return fail("Could not replace " + jar.string(), Error::os(ec));
        }
        stdfs::rename(temp, jar, ec);
        if (ec) {
            // A rename can fail, for example across filesystems. The copy gets the rename's error
            // to go with its own.
            if (auto moved = fs::move_by_copy(temp, jar, Error::os(ec)); !moved)
                return fail("Could not cache " + jar.string(), moved.error());
        }
    }
    // Runs for a kept JAR as well as for a new one, so a ready report follows a successful
    // validation of the file at its final path.
    if (auto check = validate_companion_jar(jar); !check)
        return fail("SkerryClient repaired target " + target.id + ", but the cached JAR is still unreadable: " +
                    check.error().message());
    return Json{{"ready", true},
                {"optional", false},
                {"cached", true},
                {"targetId", target.id},
                {"minecraftVersion", target.minecraft_version},
                {"loader", target.loader},
                {"path", shown(jar)},
                {"size", bytes->size()},
                {"sha256", resource_digest}};
}

// An error from one target ends the whole run, while a target that is merely skipped stays in the
// list with "ready" false.
Result<Json> prepare_bundled_components(const paths::AppPaths& paths, const stdfs::path& resource_root) {
    const auto targets = runtime_targets(resource_root);
    Json reports = Json::array();
    std::size_t ready = 0;
    for (const auto& target : targets) {
        SKERRY_TRY(report, install_bundled_jar(paths, resource_root, target));
        if (report.value("ready", false)) ++ready;
        reports.push_back(std::move(report));
    }
    // The check for an empty list is needed because 0 ready of 0 targets would otherwise count as
    // ready. With three targets of which one is skipped, readyCount is 2 and "ready" is false.
    return Json{{"ready", !targets.empty() && ready == targets.size()},
                {"readyCount", ready},
                {"targetCount", targets.size()},
                {"targets", std::move(reports)}};
}

Result<Json> prepare_game_ui_runtime(const paths::AppPaths& paths, const stdfs::path& resource_root,
                                     std::string_view profile_id, std::string_view minecraft_version,
                                     std::string_view loader_in, bool web_ui, const std::optional<std::string>& api_base) {
    // Normalised before the lookup, so " Fabric " is searched for as "fabric".
    const std::string loader = text::ascii_lower(text::trim(loader_in));
    const auto target = find_target(runtime_targets(resource_root), minecraft_version, loader);
    if (!target)
        return Json{{"installed", false},
                    {"skipped", true},
                    {"minecraft", std::string(minecraft_version)},
                    {"loader", loader},
                    {"reason", "No enabled SkerryUI runtime target exists for this Minecraft version and loader"}};
    const auto game_ui = paths.components_dir / "game-ui" / target->minecraft_version;
    std::error_code ec;
    stdfs::create_directories(game_ui, ec);
    if (ec) return fail(Error::os(ec).context("Could not create " + game_ui.string()));
    // The profile's folder is named by the slug of its id, not by the id itself.
    SKERRY_CHECK(remove_stray_companions(paths.profiles_dir / slugify(profile_id) / "game" / "mods"));
    SKERRY_TRY(component, install_bundled_jar(paths, resource_root, *target));

    // The hosted patch is optional: a missing or blank API base and a failed fetch are both
    // recorded in the report, and preparation goes on with the JAR already there.
    Json patch;
    if (!api_base || text::trim(*api_base).empty()) {
        patch = Json{{"checked", false}, {"updated", false}, {"reason", "SkerryClient API is not configured"}};
    } else if (auto checked = fetch_hosted_patch(paths, *target, *api_base)) {
        patch = std::move(*checked);
    } else {
        patch = Json{{"checked", true}, {"updated", false}, {"warning", checked.error().message()}};
    }
    // Checked after both sources have had their turn, since install_bundled_jar can succeed
    // without leaving a JAR behind.
    if (!validate_companion_jar(installed_jar(paths, *target)))
        return Json{{"installed", false},
                    {"skipped", true},
                    {"targetId", target->id},
                    {"patch", patch},
                    {"reason", "No compatible bundled or hosted SkerryUI JAR is available"}};

    Json webosr;
    // Switching the web UI off skips only this runtime; the companion JAR and Fabric API are still
    // prepared.
    if (web_ui) {
        SKERRY_TRY(staged, stage_webosr_runtime(paths.components_dir, resource_root, target->minecraft_version));
        webosr = std::move(staged);
    } else {
        webosr = Json{{"installed", false}, {"skipped", true}, {"reason", "SkerryUI disabled by setup"}};
    }
    // A Fabric API found in the profile is reused, and the launcher's own copy is fetched only
    // when there is none.
    SKERRY_TRY(own_fabric_api, find_installed_fabric_api(paths.profiles_dir, profile_id));
    Json fabric_api;
    if (own_fabric_api) {
        fabric_api = Json{{"installed", false}, {"reusedProfileMod", true}, {"modId", "fabric-api"}};
    } else {
        SKERRY_TRY(fetched, ensure_fabric_api(fabric_api_component_path(paths.components_dir, *target),
                                              target->fabric_api_version, target->minecraft_version, target->loader));
        fabric_api = std::move(fetched);
    }
    return Json{{"installed", true},
                {"privateRuntime", true},
                {"targetId", target->id},
                {"minecraft", target->minecraft_version},
                {"loader", target->loader},
                {"javaVersion", target->java_version},
                {"component", std::move(component)},
                {"patch", std::move(patch)},
                {"webosr", std::move(webosr)},
                {"fabricApi", std::move(fabric_api)},
                {"skerryClientHud", web_ui},
                {"openKey", web_ui ? "Right Shift" : "disabled"}};
}

}  // namespace skerryclient_lib::companion

namespace skerryclient_lib::commands {

// Passes no API base, so a sync does not look for hosted patches, and each target it prepares
// reports "checked" as false for its patch.
Result<Json> sync_hud_mods_inner(const paths::AppPaths& paths, const std::filesystem::path& resource_root) {
    SKERRY_TRY(profiles, profiles::list(paths));
    Json results = Json::array();
    std::size_t updated = 0;
    for (const auto& profile : profiles) {
        // Vanilla profiles are passed over without an entry in the results.
        if (text::ascii_equals_ignoring_case(profile.mod_loader, "vanilla")) continue;
        // The web UI stays off unless the quick start settings hold a real boolean true; a missing
        // key or the string "true" leaves it off.
        bool web_ui = false;
        if (profile.quick_start && profile.quick_start->is_object()) {
            auto it = profile.quick_start->find("skerryClientHud");
            if (it != profile.quick_start->end() && it->is_boolean()) web_ui = it->get<bool>();
        }
        auto report = companion::prepare_game_ui_runtime(paths, resource_root, profile.id, profile.version,
                                                         profile.mod_loader, web_ui, std::nullopt);
        if (report) {
            // "success" means that preparation returned a report, not that something was
            // installed. A profile with no matching target is a success that does not add to the
            // updated count.
            if (report->value("installed", false)) ++updated;
            results.push_back(Json{{"profileId", profile.id},
                                   {"profileName", profile.name},
                                   {"success", true},
                                   {"report", std::move(*report)}});
        } else {
            results.push_back(Json{{"profileId", profile.id},
                                   {"profileName", profile.name},
                                   {"success", false},
                                   {"error", report.error().message()}});
        }
    }
    return Json{{"results", std::move(results)}, {"total_profiles_updated", updated}};
}

}  // namespace skerryclient_lib::commands
