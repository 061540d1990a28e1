/*
 * Merges what the profile's records say with what its folders hold. For one kind, recorded items
 * are gathered first, their file locations become the tracked set, and the folder is then scanned
 * for files outside that set. Those with a fitting extension become local items and the rest are
 * reported by name only, so the tracked set has to be complete before the scan starts. Nothing
 * here writes to the profile; world names are listed separately from the saves folder.
 */
#include "content/installed.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "content/client.hpp"
#include "content/record.hpp"
#include "core/storage.hpp"
#include "mods/profile_files.hpp"

namespace skerryclient_lib::content {

namespace {

// Empty texts never match, otherwise two items that both lack a real id would count as the same
// one.
bool non_empty_equal(const Json& stored, const Json& other, std::string_view key) {
    const auto wanted = string_at(other, key);
    return wanted && !wanted->empty() && string_at(stored, key) == wanted;
}

// Expects a name already in lower case. Mods also match when disabled, as in "a.jar.disabled"; a
// kind not named here matches nothing, so its loose files never become local items.
bool has_extension(std::string_view kind, const std::string& lowered) {
    if (kind == "mod") return lowered.ends_with(".jar") || lowered.ends_with(".jar.disabled");
    if (kind == "shader" || kind == "resourcepack" || kind == "datapack") return lowered.ends_with(".zip");
    return false;
}

std::string name_key(const Json& item) {
    // An item without a text name gets an empty key and sorts ahead of the named ones.
    return text::ascii_lower(string_at(item, "name").value_or(""));
}

void sort_items(std::vector<Json>& items) {
    // Stability matters for equal names: they keep the order they came in, which the merged list
    // relies on to put recorded items before local ones.
    std::stable_sort(items.begin(), items.end(),
                     [](const Json& a, const Json& b) { return text::bytes_less(name_key(a), name_key(b)); });
}

// The locations the items carry, each in the one spelling the keeper gives it.
void collect_tracked(const std::vector<Json>& items, std::set<std::string>& tracked) {
    for (const Json& item : items) {
        const Json files = value_or(item, "installed_files", nullptr);
        if (!files.is_array()) continue;
        for (const Json& f : files)
            if (f.is_string()) tracked.insert(mods::location_key(f.get_ref<const std::string&>()));
    }
}

// Whether the file found at `relative` is one a record names. A name the records would spell as
// another location (x\y.jar read as x/y.jar) is never theirs: it is the player's.
bool is_tracked(const std::set<std::string>& tracked, const std::string& relative) {
    return mods::has_one_spelling(relative) && tracked.contains(relative);
}

// Regular files of a folder (links and folders are never content), in listing order.
std::vector<std::filesystem::path> regular_files(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    // A folder that does not exist or cannot be opened counts as empty, not as an error.
    if (ec) return out;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code type_ec;
        // Each entry has its own error code, so one unreadable entry is skipped while the listing
        // goes on.
        const auto status = it->symlink_status(type_ec);
        if (type_ec || !std::filesystem::is_regular_file(status)) continue;
        out.push_back(it->path());
    }
    return out;
}

}  // namespace

// One match is enough, tried from project id to slug to file name. An update that renamed its jar
// from a-1.jar to a-2.jar is still the same item through its id or slug.
bool is_same_item(const Json& stored, const Json& other, const std::optional<std::string>& filename) {
    if (non_empty_equal(stored, other, "project_id")) return true;
    if (non_empty_equal(stored, other, "slug")) return true;
    return filename && string_at(stored, "filename") == filename;
}

std::string managed_mod_path(std::string_view filename) {
    const auto last = plain_last_component(filename);
    // A name that does not yield a plain last component is kept as it was given.
    return "mods/" + (last ? *last : std::string(filename));
}

std::string local_display_name(std::string_view filename) {
    std::string_view name = filename;
    // The suffix has nine characters, so the size test admits every name that can end with it.
    // "sodium.jar.disabled" becomes "sodium.jar" and then "sodium".
    if (name.size() > 8 && name.ends_with(".disabled")) name.remove_suffix(9);
    const auto dot = name.find_last_of('.');
    // With no dot left the whole original name is returned, so "notes.disabled" keeps its suffix.
    if (dot == std::string_view::npos) return std::string(filename);
    return std::string(name.substr(0, dot));
}

std::vector<Json> recorded_items(const std::filesystem::path& game_dir, std::string_view kind,
                                 const std::optional<std::string>& world) {
    std::vector<Json> items;
    for (Json& e : fs::read_json(game_dir / kRecordFile, std::vector<Json>{})) {
        if (string_at(e, "content_type") != std::string(kind)) continue;
        // With a world given, entries whose world_name is null or missing are left out too;
        // without one, entries of every world are kept.
        if (world && string_at(e, "world_name") != world) continue;
        items.push_back(std::move(e));
    }
    if (kind == "mod") {
        for (Json& m : fs::read_json(game_dir / kManagedModsFile, std::vector<Json>{})) {
            if (!m.is_object()) continue;  // the installers write only objects
            const auto filename = string_at(m, "filename");
            // The list searched includes managed mods added earlier in this loop, so a repeated
            // managed entry is dropped as well. The content record is read first, so its entry
            // wins over the managed one.
            const bool listed = std::any_of(items.begin(), items.end(), [&](const Json& item) {
                return is_same_item(item, m, filename);
            });
            if (listed) continue;
            m["content_type"] = "mod";
            m["world_name"] = nullptr;
            // Gives the entry the same location field as recorded content, which is what later
            // marks its jar as tracked. Without a filename no location is set here.
            if (filename) m["installed_files"] = Json::array({managed_mod_path(*filename)});
            m["is_managed"] = true;
            items.push_back(std::move(m));
        }
    }
    return items;
}

Result<std::vector<Json>> local_content_items(const std::filesystem::path& game_dir, std::string_view kind,
                                              const std::optional<std::string>& world,
                                              const std::set<std::string>& tracked) {
    SKERRY_TRY(folder, content_folder(game_dir, kind, world));
    std::vector<Json> items;
    for (const auto& path : regular_files(folder)) {
        // A file name on disk may hold bytes that are not UTF-8; the lossy form gives the JSON
        // valid text.
        const std::string name = text::from_utf8_lossy(path.filename().native());
        if (!has_extension(kind, text::ascii_lower(name))) continue;
        const std::string relative = relative_path(game_dir, path);
        if (is_tracked(tracked, relative)) continue;
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        const std::string display = local_display_name(name);
        items.push_back(Json{{"content_type", std::string(kind)},
                             {"description", "Local file in this profile."},
                             {"file_size", ec ? 0 : size},
                             {"filename", name},
                             {"installed_files", Json::array({relative})},
                             {"is_managed", false},
                             {"name", display},
                             {"provider", "local"},
                             {"slug", "local:" + name},
                             {"title", display},
                             {"world_name", world ? Json(*world) : Json(nullptr)}});
    }
    return items;
}

Result<Json> installed(const paths::AppPaths& paths, std::string_view profile_id, std::string_view kind,
                       const std::optional<std::string>& world) {
    const auto game_dir = game_directory(paths, profile_id);
    std::vector<Json> items = recorded_items(game_dir, kind, world);
    std::set<std::string> tracked;
    // Has to come before the folder scan: a location missing from this set makes its file show up
    // again as a local item.
    collect_tracked(items, tracked);
    Json untracked = Json::array();
    // Modpacks answer from the records alone: no folder is scanned, and the untracked list stays
    // empty.
    if (kind.size() == 7) {
        if (kind != "modpack") return fail("Unsupported content type: " + std::string(kind));
        sort_items(items);
        return Json{{"items", items}, {"untracked_files", untracked}};
    }
    SKERRY_TRY(local, local_content_items(game_dir, kind, world, tracked));
    sort_items(local);
    // The local items' own files, as they stand.
    std::set<std::string> listed;
    for (const Json& item : local)
        for (const Json& f : value_or(item, "installed_files", Json::array()))
            if (f.is_string()) listed.insert(f.get<std::string>());
    // Recorded items go in first, so the stable sort below keeps them ahead of local items with
    // the same name.
    items.insert(items.end(), local.begin(), local.end());
    sort_items(items);

    SKERRY_TRY(folder, content_folder(game_dir, kind, world));
    std::vector<std::string> names;
    for (const auto& path : regular_files(folder)) {
        const std::string relative = relative_path(game_dir, path);
        // What remains is neither recorded nor a local item, such as a readme.txt lying in the
        // mods folder.
        if (is_tracked(tracked, relative) || listed.contains(relative)) continue;
        names.push_back(text::from_utf8_lossy(path.filename().native()));
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return text::bytes_less(a, b); });
    for (auto& n : names) untracked.push_back(std::move(n));
    return Json{{"items", items}, {"untracked_files", untracked}};
}

Json worlds(const paths::AppPaths& paths, std::string_view profile_id) {
    Json out = Json::array();
    std::error_code ec;
    std::filesystem::directory_iterator it(game_directory(paths, profile_id) / "saves", ec), end;
    if (ec) return out;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code file_ec;
        // A folder counts as a world only when it holds level.dat as a regular file. Names come
        // out in listing order, unsorted, and a missing saves folder gives an empty array.
        if (std::filesystem::is_regular_file(it->path() / "level.dat", file_ec))
            out.push_back(text::from_utf8_lossy(it->path().filename().native()));
    }
    return out;
}

}  // namespace skerryclient_lib::content
