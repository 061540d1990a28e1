// Installs a quick-start pack into a profile, or brings an earlier installation up to date. All
// state lives in files, so an installation that was cancelled, failed or killed is completed by
// the next run: mods already in place cost only a file check, and the receipt is written only
// once the whole installation verifies.
#include <cmath>

#include "base/json.hpp"
#include "core/profile_options.hpp"
#include "core/storage.hpp"
#include "minecraft/file_integrity.hpp"
#include "mods/fabric_compat.hpp"
#include "mods/managed_record.hpp"
#include "mods/managed_validity.hpp"
#include "mods/mod_install.hpp"
#include "mods/mod_paths.hpp"
#include "mods/quickstart.hpp"
#include "transfer/transfer_control.hpp"

namespace skerryclient_lib::mods {

namespace {

// Only a literal true turns dependencies on; a missing field, or text such as "true", leaves them
// off.
bool install_dependencies(const Json& mod) {
    auto it = mod.find("installDependencies");
    return it != mod.end() && it->is_boolean() && it->get<bool>();
}

// "projectId" when present (non-empty text, else the slug), else "project_id" by that rule.
std::string project_of(const Json& mod, const std::string& slug) {
    // The first key that exists decides, even when its value is unusable: with an empty
    // "projectId" and a filled "project_id" the result is the slug.
    for (const char* key : {"projectId", "project_id"}) {
        auto it = mod.find(key);
        if (it == mod.end()) continue;
        if (it->is_string() && !it->get_ref<const std::string&>().empty()) return it->get<std::string>();
        return slug;
    }
    return slug;
}

// Builds the key under which the pack's settings are applied. A pack with id
// "fabric-26.4-performance" and no revision gives "fabric-26.4-performance-r1"; a negative or
// non-integer revision also counts as 1.
std::string settings_key(const Json& pack) {
    const auto* id = text_member(pack, "id");
    std::uint64_t revision = 1;
    if (auto it = pack.find("revision"); it != pack.end()) revision = unsigned_value(*it).value_or(1);
    return (id ? *id : std::string("api-quick-start")) + "-r" + std::to_string(revision);
}

// Returns a pointer into entries, valid only until that vector is reassigned or changed. With
// duplicate slugs the earliest entry wins.
const Json* first_entry(const std::vector<Json>& entries, const std::string& slug) {
    for (const auto& e : entries) {
        const auto* s = text_member(e, "slug");
        if (s && *s == slug) return &e;
    }
    return nullptr;
}

}  // namespace

// Works in passes over the same record file: install what is missing, restore pins, repair invalid
// files, reconcile Fabric compatibility, write the receipt, apply settings. A required mod that
// fails ends the run with an error, while an optional one is listed in "skipped" and the run goes
// on. Mods that were already in place appear in neither "installed" nor "skipped".
Result<Json> install_quick_start_pack(const paths::AppPaths& paths, std::string_view profile_id,
                                      std::string_view minecraft_version, std::string_view loader,
                                      const Json& pack, const QuickStartProgress& progress_in) {
    // An empty callback is replaced by one that does nothing, so the calls below need no check.
    const QuickStartProgress progress = progress_in ? progress_in : [](const std::string&, std::uint8_t) {};
    const Json mods =
        pack.is_object() && pack.contains("mods") && pack["mods"].is_array() ? pack["mods"] : Json::array();
    const std::size_t total = mods.empty() ? 1 : mods.size();
    const stdfs::path game = game_dir(paths, profile_id);
    const stdfs::path record = managed_record_path(game);
    // The install calls work on the record on disk, not on the managed vector, so the list is read
    // again after them.
    auto read_list = [&] { return fs::read_json(record, std::vector<Json>{}); };
    std::vector<Json> managed = read_list();
    Json installed = Json::array();
    Json skipped = Json::array();
    SKERRY_TRY(client, modrinth_client());

    // Fetching ahead is done only for a profile with an empty record. Its outcome is not examined
    // here; the loop below still handles each mod itself.
    if (managed.empty()) {
        std::vector<Json> pending;
        for (const auto& mod : mods)
            if (!quick_start_item_ready(game, {}, mod)) pending.push_back(mod);
        if (!pending.empty()) {
            run_quick_start_prefetch(client, paths, game, minecraft_version, loader, pending, progress);
            progress("Installing verified Zozozovi Rozo files", 52);
        }
    }

    for (std::size_t k = 0; k < mods.size(); ++k) {
        const Json& mod = mods[k];
        // Spreads the mods over 54 to 82 percent. With 4 mods, k = 0, 1, 2, 3 gives 54, 61, 68 and
        // 75. For long lists rounding can bring the last mod to 82, where the cap also lies.
        const auto p = std::min<long long>(82, 54 + std::llround(28.0 * static_cast<double>(k) / total));
        progress("Installing " + quick_start_label(mod) + " \u2022 " + std::to_string(k + 1) + "/" +
                     std::to_string(total),
                 static_cast<std::uint8_t>(p));
        // Checked before each mod so that a cancelled run stops between installations; the
        // finished ones stay recorded for the next run.
        SKERRY_CHECK(transfer_control::checkpoint());
        const std::string slug = quick_start_slug(mod);
        if (slug.empty()) continue;
        if (quick_start_item_ready(game, managed, mod)) continue;
        const bool deps = install_dependencies(mod);
        // Chooses the most exact source the pack names: a version id, then a version number, then
        // the project's own release choice. The last path passes a literal true where the others
        // pass deps, so installDependencies has no effect on it.
        Result<Json> report = [&]() -> Result<Json> {
            if (auto id = quick_start_version_id(mod, false))
                return install_version_with_client(client, paths, profile_id, project_of(mod, slug), slug,
                                                   minecraft_version, loader, *id, deps);
            if (auto pinned = quick_start_version_number(mod, false)) {
                SKERRY_TRY(release, find_pinned_version(client, slug, minecraft_version, loader, *pinned));
                return install_selected_release(client, paths.profiles_dir, profile_id, slug, slug,
                                                minecraft_version, loader, release, deps);
            }
            return install_custom_with_client(client, paths, profile_id, slug, minecraft_version, loader,
                                              true);
        }();
        if (!report) {
            if (quick_start_required(mod))
                return fail("Required Quick Start mod " + slug +
                            " could not be installed: " + report.error().chain());
            skipped.push_back(Json{{"error", report.error().message()}, {"required", false}, {"slug", slug}});
            continue;
        }
        installed.push_back(Json{{"report", std::move(*report)}, {"slug", slug}});
        // The next readiness check needs the record as this installation left it.
        managed = read_list();
    }
    // Needed because the loop skips the re-read when an optional mod fails.
    managed = read_list();

    // Second look at pinned mods, against the record as it stands after all installations. An
    // entry whose version differs from the pin, or whose file is not valid, is installed again.
    if (!managed.empty()) {
        for (const auto& mod : mods) {
            const std::string slug = quick_start_slug(mod);
            if (slug.empty()) continue;
            const auto id = quick_start_version_id(mod, false);
            const auto pinned = quick_start_version_number(mod, false);
            if (!id && !pinned) continue;
            const Json* entry = first_entry(managed, slug);
            // A pinned mod without an entry, such as an optional one that failed above, is not
            // tried a second time.
            if (!entry) continue;
            // The compared field follows the kind of pin: an id is held against "version_id", a
            // number against "version". When a mod has both, only the id counts.
            const auto* have = text_member(*entry, id ? "version_id" : "version");
            const bool release_matches = have && *have == (id ? *id : *pinned);
            if (release_matches && managed_file_valid(game, *entry)) continue;
            SKERRY_CHECK(transfer_control::checkpoint());
            const auto* name = text_member(mod, "name");
            progress("Restoring pinned " + (name ? *name : slug), 83);
            Result<Json> restored = [&]() -> Result<Json> {
                // Dependencies are switched off here, unlike in the first pass, so this step asks
                // for the pinned mod alone.
                if (id)
                    return install_version_with_client(client, paths, profile_id, project_of(mod, slug), slug,
                                                       minecraft_version, loader, *id, false);
                SKERRY_TRY(release, find_pinned_version(client, slug, minecraft_version, loader, *pinned));
                return install_selected_release(client, paths.profiles_dir, profile_id, slug, slug,
                                                minecraft_version, loader, release, false);
            }();
            if (!restored) {
                if (quick_start_required(mod))
                    return fail("Required Quick Start mod " + slug +
                                " could not be pinned: " + restored.error().chain());
                skipped.push_back(
                    Json{{"error", restored.error().message()}, {"required", false}, {"slug", slug}});
                continue;
            }
            managed = read_list();
        }
    }

    progress("Verifying Quick Start files", 84);
    SKERRY_CHECK(transfer_control::checkpoint());
    // This pass covers the Modrinth entries of the record, including those the pack does not name,
    // such as dependencies. It walks a fixed copy while the installations work on the file.
    const std::vector<Json> snapshot = managed;
    for (const auto& entry : snapshot) {
        const auto* provider = text_member(entry, "provider");
        if (!provider || *provider != "modrinth") continue;
        SKERRY_CHECK(transfer_control::checkpoint());
        if (managed_file_valid(game, entry)) continue;
        const auto* project = text_member(entry, "project_id");
        const auto* slug = text_member(entry, "slug");
        const auto* version_id = text_member(entry, "version_id");
        // Without all three fields the exact release cannot be requested again, so the entry is
        // left as it is.
        if (!project || !slug || !version_id) continue;
        // There is no optional case here: a failed repair ends the run whichever mod the entry
        // belongs to.
        SKERRY_CHECK(install_version_with_client(client, paths, profile_id, *project, *slug,
                                                 minecraft_version, loader, *version_id, true));
    }
    managed = read_list();

    // Collects the slugs marked with a literal false, the only form that makes a mod optional, for
    // the compatibility step.
    std::set<std::string> optional_slugs;
    for (const auto& mod : mods) {
        if (!mod.is_object()) continue;
        auto required = mod.find("required");
        const auto* slug = text_member(mod, "slug");
        if (required != mod.end() && *required == Json(false) && slug) optional_slugs.insert(*slug);
    }
    SKERRY_TRY(notes, reconcile_managed_fabric_compatibility(paths, profile_id, loader, optional_slugs));
    // Notes from the compatibility step are reported to the caller in the same "skipped" list as
    // failed optional mods.
    if (notes.is_array())
        for (auto& note : notes) skipped.push_back(std::move(note));
    managed = read_list();

    progress("Finalizing Quick Start pack", 92);
    SKERRY_CHECK(transfer_control::checkpoint());
    // An installation that does not validate gets no receipt, yet the function goes on to the
    // settings and still returns a report. The record must be re-read before this point because
    // the receipt is built from it.
    if (installation_valid(game, pack, managed)) {
        SKERRY_CHECK(fs::write_json_atomic(game / kPackReceiptName,
                                           pack_receipt(minecraft_version, loader, pack, managed)));
        file_integrity::save(paths.cache_dir / kModStampFileName);
    }

    SKERRY_CHECK(transfer_control::checkpoint());
    progress("Applying Quick Start settings", 97);
    bool applied = false;
    // Settings come last, after the mods. A pack without them reports
    // "optimizationSettingsApplied" as false.
    if (pack.is_object() && pack.contains("settings")) {
        SKERRY_TRY(now, profiles::apply_optimization_pack_settings(paths, profile_id, settings_key(pack),
                                                                   pack["settings"]));
        applied = now;
    }
    SKERRY_CHECK(transfer_control::checkpoint());
    return Json{{"installed", std::move(installed)},
                {"optimizationSettingsApplied", applied},
                {"skipped", std::move(skipped)}};
}

}  // namespace skerryclient_lib::mods
