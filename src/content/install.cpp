#include "content/install.hpp"

#include <algorithm>
#include <set>

#include "base/text.hpp"
#include "content/client.hpp"
#include "content/download.hpp"
#include "content/leftovers.hpp"
#include "content/mod_bridge.hpp"
#include "content/modpack.hpp"
#include "content/record.hpp"
#include "mods/mod_folder.hpp"
#include "mods/profile_files.hpp"
#include "transfer/transfer_control.hpp"

namespace skerryclient_lib::content {

namespace {

bool holds_text(const Json& release, std::string_view key, std::string_view wanted) {
    const Json list = value_or(release, key, nullptr);
    if (!list.is_array()) return false;
    return std::any_of(list.begin(), list.end(), [&](const Json& e) {
        return e.is_string() && e.get_ref<const std::string&>() == wanted;
    });
}

Result<Json> install_mod(const paths::AppPaths& paths, const InstallRequest& r) {
    const std::string loader = r.loader.value_or("fabric");
    std::optional<std::string> version;
    if (r.version_id && !r.version_id->empty()) version = r.version_id;
    SKERRY_TRY(answer, install_managed_mod(paths, r.profile_id, r.project_id, r.slug, r.minecraft_version,
                                           loader, version));
    const Json installed = value_or(answer, "installed", nullptr);
    if (!installed.is_array()) return fail("Modrinth mod installation returned no installed files");
    if (installed.empty()) return fail("Modrinth mod installation returned no primary file");
    const Json* chosen = nullptr;
    for (auto it = installed.rbegin(); it != installed.rend(); ++it) {
        if (string_at(*it, "slug") == r.slug || string_at(*it, "project_id") == r.project_id) {
            chosen = &*it;
            break;
        }
    }
    if (!chosen) chosen = &installed.back();
    const auto filename = string_at(*chosen, "filename");
    if (!filename) return fail("Installed Modrinth mod is missing its filename");
    Json entry = *chosen;
    entry["content_type"] = "mod";
    entry["world_name"] = nullptr;
    entry["installed_files"] = Json::array({"mods/" + *filename});
    auto files = mods::ProfileFiles::open(game_directory(paths, r.profile_id));
    // The mod's line carries its jar; a removal that ran meanwhile took both.
    if (!files.carried("mods/" + *filename)) return fail("The mod was removed while it was being installed");
    files.put_content(same_installation(entry), entry);
    SKERRY_CHECK(files.commit());
    return entry;
}

}  // namespace

Result<Json> install_modrinth(const paths::AppPaths& paths, const InstallRequest& r) {
    SKERRY_CHECK(transfer_control::checkpoint());
    // What a killed launcher left in this profile goes before anything new is staged beside it.
    remove_stale_leftovers(game_directory(paths, r.profile_id));
    if (r.content_type == "mod") return install_mod(paths, r);

    SKERRY_TRY(identifier, project_identifier(r.project_id, r.slug));
    Json release;
    if (r.version_id && !r.version_id->empty()) {
        SKERRY_TRY(client, make_client());
        SKERRY_TRY(found, fetch_version(client, *r.version_id));
        release = std::move(found);
    } else {
        SKERRY_TRY(releases, fetch_project_versions(identifier, r.minecraft_version, r.loader));
        if (releases.empty()) return fail("No compatible content release was found");
        release = std::move(releases.front());
    }
    if (is_filter(r.minecraft_version) && !holds_text(release, "game_versions", r.minecraft_version))
        return fail("Selected release is not compatible with Minecraft " + r.minecraft_version);
    if (r.content_type == "modpack" && r.loader && is_filter(*r.loader) &&
        !holds_text(release, "loaders", *r.loader))
        return fail("Selected release is not compatible with the " + *r.loader + " loader");

    SKERRY_TRY(file, release_primary_file(release));
    // Asked before the download, so that the entry is ready to be written as the files move in.
    SKERRY_TRY(client, make_client());
    SKERRY_TRY(project, get_json(client, api_url("/v2/project/" + identifier)));
    SKERRY_TRY(bytes, download_release_file(file));
    const stdfs::path game_dir = game_directory(paths, r.profile_id);
    std::error_code ec;
    stdfs::create_directories(game_dir, ec);
    if (ec) return fail(Error::os(ec));

    Json entry = Json::object();
    entry["provider"] = "modrinth";
    entry["project_id"] = value_or(project, "id", identifier);
    entry["slug"] = value_or(project, "slug", r.slug);
    entry["name"] = value_or(project, "title", r.slug);
    entry["icon_url"] = value_or(project, "icon_url", nullptr);
    entry["version"] = value_or(release, "version_number", nullptr);
    entry["version_id"] = value_or(release, "id", nullptr);
    entry["filename"] = value_or(file, "filename", nullptr);
    entry["file_size"] = bytes.size();
    entry["content_type"] = r.content_type;
    entry["world_name"] = r.world_name ? Json(*r.world_name) : Json(nullptr);
    entry["installed_files"] = Json::array();
    if (r.content_type == "modpack")
        return import_modpack(game_dir, bytes, identifier, r.world_name, r.replace, entry);

    SKERRY_TRY(folder, content_folder(game_dir, r.content_type, r.world_name));
    const auto filename = string_at(file, "filename");
    if (!filename) return fail("Content filename missing");
    const auto name = plain_last_component(*filename);
    if (!name || !mods::has_one_spelling(*filename)) return fail("Unsafe content filename");
    const stdfs::path destination = folder / *name;
    const std::string relative = relative_path(game_dir, destination);
    // A world whose name holds a backslash or a control character: the records would spell it as
    // another folder.
    if (!mods::has_one_spelling(relative)) return fail(mods::not_acted_on("install", relative));
    stdfs::create_directories(folder, ec);
    if (ec) return fail(Error::os(ec));

    // Decided under the records lock, as the file moves in.
    auto files = mods::ProfileFiles::open(game_dir);
    const mods::Leaving earlier = earlier_installations(identifier, r.content_type, r.world_name);
    // Read once, and only where the answer turns on it: the file may be large.
    std::optional<bool> holds_release;
    const auto same = [&] {
        if (!holds_release) {
            const auto expected = expected_digest(value_or(file, "hashes", nullptr));
            holds_release = expected && file_has_digest(destination, *expected);
        }
        return *holds_release;
    };
    if (!r.replace && stdfs::exists(stdfs::symlink_status(destination, ec))) {
        // Without a replacement whatever is in place stays. Only what an install killed between
        // putting its file in place and recording it leaves (the release's own bytes, on no
        // record) is taken as installed.
        if (files.carried(relative) || !files.place(relative, {}, same))
            return fail("Content is already installed");
    }
    // The rule every install keeps: the project's own earlier file is written over by a replacing
    // update, the same bytes are shared, and a file anyone else carries (another item, the player,
    // an install at work) stays and is named in the error. The new file goes in before the
    // replaced installation's other files go, so a failed write keeps the old content.
    SKERRY_TRY(placed, files.place(relative, r.replace ? earlier : mods::Leaving{}, same,
                                   [&] { return write_content_file(destination, bytes); }));
    const bool write = placed == mods::Placed::written;
    // A file this install put where nothing stood goes again when its entry cannot be written.
    const bool fresh = write && !files.carried(relative);
    auto recorded = [&]() -> Result<void> {
        if (r.replace) SKERRY_CHECK(files.release(earlier, {relative}));
        entry["installed_files"] = Json::array({relative});
        files.put_content(same_installation(entry), entry);
        SKERRY_CHECK(files.commit());
        return {};
    }();
    if (!recorded) {
        if (fresh) stdfs::remove(destination, ec);
        return fail(std::move(recorded.error()));
    }
    return entry;
}

}  // namespace skerryclient_lib::content
