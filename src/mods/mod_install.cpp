/*
 * Installs Modrinth releases into a profile: picks or checks a release, fetches its jar after
 * those of its required dependencies, and then records the lines. An InstallRun gathers the state
 * of one such walk: visited releases, new lines, jars they replace, and the claims that keep its
 * files from being removed meanwhile. Old jars are noted during the walk and taken away when the
 * lines are recorded. With a DeferredRecord, the lines, replaced jars and claims of several
 * installs pile up there until record_deferred writes them together, and later installs see the
 * earlier ones through it.
 */
#include "mods/mod_install.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/json.hpp"
#include "base/text.hpp"
#include "core/slugify.hpp"
#include "mods/managed_record.hpp"
#include "mods/managed_validity.hpp"
#include "mods/mod_paths.hpp"
#include "mods/modrinth_download.hpp"
#include "mods/profile_files.hpp"

namespace skerryclient_lib::mods {

namespace {

Json member_or_null(const Json& value, const char* key) {
    if (!value.is_object()) return nullptr;
    auto it = value.find(key);
    return it == value.end() ? Json(nullptr) : *it;
}

// A missing or malformed list holds nothing, so a release that does not state its game versions or
// loaders is refused by the caller.
bool holds_text(const Json& value, const char* key, std::string_view want) {
    if (!value.is_object()) return false;
    auto it = value.find(key);
    if (it == value.end() || !it->is_array()) return false;
    for (const Json& v : *it)
        if (v.is_string() && v.get_ref<const std::string&>() == want) return true;
    return false;
}

Json answer(std::vector<Json> installed) {
    Json out = Json::object();
    out["error"] = nullptr;
    out["installed"] = Json(std::move(installed));
    out["success"] = true;
    return out;
}

// The owners of a project's earlier files: its managed lines and its own "mod" content entry.
Leaving own_project(const std::string& project_ref, const std::string& slug) {
    // The strings are captured by value because the returned predicates outlive this call. A
    // reference may be an id or a slug, so a line is ours when either it or the resolved slug
    // matches.
    const auto ours = [project_ref, slug](const Json& e) {
        return e.is_object() && (of_project(e, project_ref) || of_project(e, slug));
    };
    return Leaving{
        .content =
            [ours](const Json& e) {
                // A modpack that lists the jar is not an owner of this project's earlier files,
                // even if its slug were the same.
                const auto* type = text_member(e, "content_type");
                return type && *type == "mod" && ours(e);
            },
        .managed = ours,
    };
}

// The jars of stored lines of the same project that another file name replaces.
std::vector<std::string> replaced_jars(const stdfs::path& game, const stdfs::path& dest,
                                       std::string_view project_ref, std::string_view slug,
                                       const std::vector<Json>* unrecorded) {
    auto files = ProfileFiles::open(game);
    std::vector<Json> recorded = files.managed_lines();
    // Lines of a deferred run are not on disk yet, so they are added here; otherwise the jar of an
    // earlier install in the same batch would not be seen as replaced.
    if (unrecorded) recorded.insert(recorded.end(), unrecorded->begin(), unrecorded->end());
    std::vector<std::string> old_jars;
    for (const Json& stored : recorded) {
        if (!stored.is_object()) continue;
        const auto* pid = text_member(stored, "project_id");
        const auto* sslug = text_member(stored, "slug");
        const bool same =
            (pid && *pid == project_ref) || (sslug && (*sslug == project_ref || *sslug == slug));
        if (!same) continue;
        const auto* filename = text_member(stored, "filename");
        if (!filename) continue;
        auto name = last_plain_component(*filename);
        if (!name) continue;
        const stdfs::path old = game / "mods" / *name;
        std::error_code ec;
        // A release that keeps its file name has no separate old jar: the download stands at that
        // very path. Links and names with no regular file behind them are left out too.
        if (old == dest || !stdfs::is_regular_file(stdfs::symlink_status(old, ec))) continue;
        old_jars.push_back("mods/" + *name);
    }
    return old_jars;
}

// The lines a record keeps of `lines` once each has replaced the stored lines of its slug: the
// last one of each slug, in their order.
std::vector<Json> last_line_per_slug(const std::vector<Json>& lines) {
    std::vector<Json> out;
    // Walking from the back makes the first line met for a slug the last one stored. Lines A1, B1,
    // A2 are collected as A2, B1 and turned round to B1, A2. Lines without a slug share one place.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const auto* slug = text_member(*it, "slug");
        const bool seen = std::any_of(out.begin(), out.end(), [&](const Json& kept) {
            const auto* s = text_member(kept, "slug");
            return (s == nullptr && slug == nullptr) || (s && slug && *s == *slug);
        });
        if (!seen) out.push_back(*it);
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// The result points into both vectors, so it holds good only until one of them grows or goes away.
std::vector<const FileClaim*> claims_of(const std::vector<FileClaim>& mine,
                                        const std::vector<FileClaim>* earlier) {
    std::vector<const FileClaim*> out;
    for (const auto& c : mine) out.push_back(&c);
    if (earlier)
        for (const auto& c : *earlier) out.push_back(&c);
    return out;
}

Result<stdfs::path> prepare_mods_dir(const stdfs::path& profiles_dir, std::string_view profile_id) {
    const stdfs::path mods = profiles_dir / slugify(profile_id) / "game" / "mods";
    std::error_code ec;
    if (!create_folder(mods, ec)) return fail(Error::os(ec));
    return mods;
}

Result<void> record_entries(const stdfs::path& game, InstallRun& run, DeferredRecord* deferred) {
    // Without a deferred record the lines are written at once, and the run's claims last until the
    // run itself ends.
    if (!deferred) return record_installed(game, run.installed, run.replaced, claims_of(run.claims, nullptr));
    // Copied rather than moved, because the caller still answers with the run's installed lines.
    deferred->entries.insert(deferred->entries.end(), run.installed.begin(), run.installed.end());
    deferred->replaced.insert(deferred->replaced.end(), run.replaced.begin(), run.replaced.end());
    // The claims move along with the lines, so the jars stay claimed after this run is gone and
    // until the batch is recorded.
    for (auto& claim : run.claims) deferred->claims.push_back(std::move(claim));
    run.claims.clear();
    return {};
}

}  // namespace

Result<void> record_installed(const stdfs::path& game_dir, const std::vector<Json>& lines,
                              const std::vector<std::string>& replaced, std::vector<const FileClaim*> own) {
    auto files = ProfileFiles::open(game_dir, std::move(own));
    // Only the jars the record will name are kept: a run that brought a project twice (a pin,
    // then the newest as a dependency) records its later line, and the earlier jar goes with the
    // line it replaced, whether the run placed that jar or found it in place.
    std::set<std::string> named;
    for (const Json& line : last_line_per_slug(lines)) {
        const auto* filename = text_member(line, "filename");
        // Brought to the same spelling as the replaced jars below, since the two sets are compared
        // as text.
        if (filename) named.insert(location_key("mods/" + *filename));
        // Checked before the old jars are taken away and the lines put in, so a jar lost during
        // the install fails the call while the earlier release is still there. Lines replaced
        // within the batch are not checked, as their jars may rightly be gone.
        if (!managed_file_valid(game_dir, line))
            return fail("mods/" + (filename ? *filename : std::string()) +
                        " was removed or changed while it was being installed");
    }
    std::vector<std::string> going;
    // With "mods/a-1.jar" and "mods/a-2.jar" replaced and a kept line naming a-2.jar, only a-1.jar
    // goes.
    for (const auto& old : replaced)
        if (!named.contains(location_key(old))) going.push_back(old);
    // The earlier release leaves with its lines and its mod's own entry; a pack listing its jar
    // stops listing it, and one an install at work keeps stays for that install.
    if (!going.empty()) files.take_away(going, true);
    files.put_managed(lines);
    SKERRY_TRY(done, files.commit());
    // The commit can succeed and still leave a jar in place; two releases of one mod would then
    // sit side by side, so this is reported as a failure.
    if (!done.preserved.empty()) return fail("Could not remove " + done.preserved.front());
    return {};
}

Result<void> record_deferred(const stdfs::path& game_dir, DeferredRecord& deferred) {
    // These pointers lead into deferred.claims, which must not change until the recording is done.
    std::vector<const FileClaim*> own;
    for (const auto& c : deferred.claims) own.push_back(&c);
    SKERRY_CHECK(record_installed(game_dir, deferred.entries, deferred.replaced, std::move(own)));
    // Emptied after success only: a failure above returns with the lines and claims still held.
    deferred.entries.clear();
    deferred.replaced.clear();
    deferred.claims.clear();
    return {};
}

// The strongest identity present wins: a release with id "X" gives "version:X" whatever its
// project, and one without an id but with project "P" gives "project:P". Releases with none of the
// three members share one key, so a run handles just the first of them.
std::string visit_key(const Json& version) {
    if (const auto* id = text_member(version, "id"); id && !id->empty()) return "version:" + *id;
    if (const auto* pid = text_member(version, "project_id"); pid && !pid->empty()) return "project:" + *pid;
    if (const auto* number = text_member(version, "version_number")) return "version:" + *number;
    return "version:unknown";
}

Result<void> install_modrinth_version_files(const ModrinthClient& client, const stdfs::path& mods_dir,
                                            const Json& version, std::string_view minecraft_version,
                                            std::string_view loader, bool with_dependencies,
                                            InstallRun& run) {
    // Marked before its dependencies are walked, which is what ends a cycle: with A needing B and
    // B needing A, the second visit to A returns success at once. A dependency shared by two mods
    // is likewise handled once.
    if (!run.visited.insert(visit_key(version)).second) return {};

    if (with_dependencies && version.is_object()) {
        auto deps = version.find("dependencies");
        if (deps != version.end() && deps->is_array()) {
            // Dependencies come first, so a failing one stops the walk before this release's own
            // jar is fetched, and their lines stand ahead of this one in the run.
            for (const Json& dep : *deps) {
                const auto* type = text_member(dep, "dependency_type");
                if (!type || *type != "required") continue;
                SKERRY_TRY(resolved, resolve_required_dependency(client, dep, minecraft_version, loader));
                if (run.depth >= kMaxDependencyDepth)
                    return fail(fmt::format("Modrinth dependencies nest deeper than {} releases",
                                            kMaxDependencyDepth));
                // The depth counts the current chain, not the total. It is lowered before the
                // result is checked, so the next dependency of this release starts from the same
                // depth.
                ++run.depth;
                auto done = install_modrinth_version_files(client, mods_dir, resolved, minecraft_version,
                                                           loader, true, run);
                --run.depth;
                SKERRY_CHECK(done);
            }
        }
    }

    const Json* files = nullptr;
    if (version.is_object())
        if (auto it = version.find("files"); it != version.end() && it->is_array()) files = &*it;
    if (!files) return fail("Modrinth version has no files");
    if (files->empty()) return fail("Modrinth version has no downloadable file");
    // The first file is the fallback; a later one takes its place when "primary" is a literal
    // true. For a sources jar followed by a primary mod jar, the mod jar is chosen.
    const Json* file = &files->front();
    for (const Json& f : *files)
        if (f.is_object() && f.contains("primary") && f["primary"] == Json(true)) {
            file = &f;
            break;
        }

    const auto* filename = text_member(*file, "filename");
    if (!filename) return fail("Modrinth filename is missing");
    auto plain = last_plain_component(*filename);
    // The records read a backslash as a folder separator, so "x\y.jar" would be looked up as
    // "mods/x/y.jar" and not as the file written here.
    if (!plain || !has_one_spelling(*filename)) return fail("Unsafe Modrinth filename");
    const stdfs::path dest = mods_dir / *plain;

    std::string project_ref;
    if (const auto* pid = text_member(version, "project_id"); pid && !pid->empty())
        project_ref = *pid;
    else if (const auto* id = text_member(version, "id"))
        project_ref = *id;

    SKERRY_TRY(project, fetch_project(client, project_ref));
    // The slug falls back to the reference, so that the line can still be matched when the project
    // answer carries none.
    const std::string slug = text_member(project, "slug") ? *text_member(project, "slug") : project_ref;

    // A bare "mods" has no parent path, and a root folder is its own parent; neither leads to a
    // game folder.
    if (!mods_dir.has_parent_path() || mods_dir.parent_path() == mods_dir)
        return fail("Profile mods directory has no parent");
    // Held from before the jar is found or fetched until the run's lines are written, so that a
    // removal meanwhile does not take a jar this install is keeping.
    const stdfs::path game = mods_dir.parent_path();
    // Adding a claim may move the earlier ones in memory, so the reference and the pointer list
    // below are taken afterwards. The dependencies, which add claims of their own, are finished by
    // now.
    run.claims.emplace_back(game, std::vector<std::string>{"mods/" + *plain});
    FileClaim& claim = run.claims.back();
    const JarPlacing placing{.own = own_project(project_ref, slug),
                             .claims = claims_of(run.claims, run.earlier_claims),
                             .placed = &claim};
    SKERRY_TRY(size, download_modrinth_file(client, *file, dest, placing));

    // Collected after the download has succeeded, so a failed one puts no old jar up for removal.
    for (auto& old : replaced_jars(game, dest, project_ref, slug, run.unrecorded))
        run.replaced.push_back(std::move(old));

    for (const Json& e : run.installed)
        if (const auto* s = text_member(e, "slug"); s && *s == slug) return {};

    Json entry = Json::object();
    // The size comes from the download, not from the release's metadata.
    entry["file_size"] = size;
    entry["filename"] = text::from_utf8_lossy(*plain);
    // These digests are what managed_file_valid later compares the jar with. Without them the line
    // is null here and record_installed refuses it.
    entry["hashes"] = member_or_null(*file, "hashes");
    entry["icon_url"] = member_or_null(project, "icon_url");
    entry["name"] = text_member(project, "title") ? *text_member(project, "title") : slug;
    entry["project_id"] = text_member(project, "id") ? *text_member(project, "id") : project_ref;
    entry["provider"] = "modrinth";
    entry["slug"] = slug;
    entry["source"] = "modrinth";
    entry["version"] = member_or_null(version, "version_number");
    entry["version_id"] = member_or_null(version, "id");
    run.installed.push_back(std::move(entry));
    return {};
}

Result<Json> install_selected_release(const ModrinthClient& client, const stdfs::path& profiles_dir,
                                      std::string_view profile_id, std::string_view project_ref,
                                      std::string_view name, std::string_view minecraft_version,
                                      std::string_view loader, const Json& version, bool with_dependencies,
                                      DeferredRecord* deferred) {
    // The release was chosen by the caller, so its fit is tested here, before the mods folder is
    // created or anything is fetched.
    const auto* id = text_member(version, "id");
    if (!id || id->empty()) return fail("Selected Modrinth release has no version id");
    if (!holds_text(version, "game_versions", minecraft_version))
        return fail(fmt::format("Selected release is not compatible with Minecraft {}", minecraft_version));
    if (!holds_text(version, "loaders", loader))
        return fail(fmt::format("Selected release is not compatible with the {} loader", loader));
    SKERRY_TRY(mods, prepare_mods_dir(profiles_dir, profile_id));
    // The run borrows the batch's lines and claims by pointer, so replaced_jars and the download
    // see what earlier installs of the batch brought in.
    InstallRun run{.unrecorded = deferred ? &deferred->entries : nullptr,
                   .earlier_claims = deferred ? &deferred->claims : nullptr};
    SKERRY_CHECK(install_modrinth_version_files(client, mods, version, minecraft_version, loader,
                                                with_dependencies, run));
    // A walk can succeed without adding a line; answering success would then tell the caller of a
    // mod that was not installed.
    if (run.installed.empty())
        return fail(fmt::format("Modrinth release {} for {} installed no files (project {})", *id, name,
                                project_ref));
    // Must come before the answer, which moves the lines out of the run.
    SKERRY_CHECK(record_entries(mods.parent_path(), run, deferred));
    return answer(std::move(run.installed));
}

Result<Json> install_custom_with_client(const ModrinthClient& client, const paths::AppPaths& paths,
                                        std::string_view profile_id, std::string_view project,
                                        std::string_view minecraft_version, std::string_view loader,
                                        bool with_dependencies, DeferredRecord* deferred) {
    SKERRY_TRY(mods, prepare_mods_dir(paths.profiles_dir, profile_id));
    // The game version and loader take part in the choice itself, so the fit is not tested again
    // as it is for a release the caller picked.
    SKERRY_TRY(release, select_modrinth_release(client, project, minecraft_version, loader));
    InstallRun run{.unrecorded = deferred ? &deferred->entries : nullptr,
                   .earlier_claims = deferred ? &deferred->claims : nullptr};
    SKERRY_CHECK(install_modrinth_version_files(client, mods, release, minecraft_version, loader,
                                                with_dependencies, run));
    SKERRY_CHECK(record_entries(mods.parent_path(), run, deferred));
    return answer(std::move(run.installed));
}

Result<Json> install_custom(const paths::AppPaths& paths, std::string_view profile_id,
                            std::string_view project, std::string_view minecraft_version,
                            std::string_view loader, bool with_dependencies) {
    SKERRY_TRY(client, modrinth_client());
    return install_custom_with_client(client, paths, profile_id, project, minecraft_version, loader,
                                      with_dependencies);
}

Result<Json> install_version_with_client(const ModrinthClient& client, const paths::AppPaths& paths,
                                         std::string_view profile_id, std::string_view project_ref,
                                         std::string_view name, std::string_view minecraft_version,
                                         std::string_view loader, std::string_view version_id,
                                         bool with_dependencies) {
    // A blank id is refused before any request is made; the trimming serves this test alone, and
    // the id is passed on as given.
    if (text::trim(version_id).empty()) return fail("A Modrinth version is required");
    SKERRY_TRY(version, fetch_version(client, version_id));
    return install_selected_release(client, paths.profiles_dir, profile_id, project_ref, name,
                                    minecraft_version, loader, version, with_dependencies);
}

Result<Json> install_pinned_version(const stdfs::path& profiles_dir, std::string_view profile_id,
                                    std::string_view project, std::string_view minecraft_version,
                                    std::string_view loader, std::string_view pinned) {
    SKERRY_TRY(client, modrinth_client());
    return install_pinned_version_with_client(client, profiles_dir, profile_id, project, minecraft_version,
                                              loader, pinned);
}

Result<Json> install_pinned_version_with_client(const ModrinthClient& client, const stdfs::path& profiles_dir,
                                                std::string_view profile_id, std::string_view project,
                                                std::string_view minecraft_version, std::string_view loader,
                                                std::string_view pinned, DeferredRecord* deferred) {
    SKERRY_TRY(version, find_pinned_version(client, project, minecraft_version, loader, pinned));
    // The project fills both the reference and the name, which that function uses just for its
    // error text. The false keeps a pinned install to its own jar: dependencies are not followed.
    return install_selected_release(client, profiles_dir, profile_id, project, project, minecraft_version,
                                    loader, version, false, deferred);
}

}  // namespace skerryclient_lib::mods
