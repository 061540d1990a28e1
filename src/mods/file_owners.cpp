/*
 * Turns the two records of a game folder into an index from file location to the entries that name
 * it, and answers ownership questions from that index. The records are read once and kept, and an
 * index row holds a position in them, so the answers describe the state at the time of reading.
 * Lookups pass through the same spelling rule as the stored content paths, which is what lets
 * differently written paths meet.
 */
#include "mods/file_owners.hpp"

#include "core/storage.hpp"
#include "mods/mod_paths.hpp"

namespace skerryclient_lib::mods {

// A ".." segment is kept, and a leading slash goes with the empty segment before it:
// "/mods\.\a.jar" becomes "mods/a.jar", while "mods/../a.jar" stays as it is.
std::string location_key(std::string_view path) {
    std::string key;
    std::string segment;
    auto flush = [&] {
        if (!segment.empty() && segment != ".") {
            if (!key.empty()) key += '/';
            key += segment;
        }
        segment.clear();
    };
    for (const char c : path) {
        if (c == '/' || c == '\\') {
            flush();
        } else {
            segment += c;
        }
    }
    flush();
    return key;
}

FileOwners FileOwners::read(const stdfs::path& game_dir) {
    FileOwners owners;
    owners.content_ = fs::read_json(game_dir / kContentRecordName, std::vector<Json>{});
    owners.managed_ = fs::read_json(managed_record_path(game_dir), std::vector<Json>{});
    for (std::size_t i = 0; i < owners.content_.size(); ++i) {
        const Json& entry = owners.content_[i];
        if (!entry.is_object()) continue;
        auto files = entry.find("installed_files");
        if (files == entry.end() || !files->is_array()) continue;
        for (const Json& f : *files)
            if (f.is_string())
                owners.by_file_.emplace(location_key(f.get_ref<const std::string&>()), Ref{true, i});
    }
    for (std::size_t i = 0; i < owners.managed_.size(); ++i) {
        const auto* filename = text_member(owners.managed_[i], "filename");
        if (!filename) continue;
        // The same rule that names the jar a removal deletes.
        if (auto name = last_plain_component(*filename)) owners.by_file_.emplace("mods/" + *name, Ref{false, i});
    }
    return owners;
}

bool FileOwners::carried_by_others(std::string_view relative, const Leaving& leaving) const {
    const auto [first, last] = by_file_.equal_range(location_key(relative));
    for (auto it = first; it != last; ++it) {
        const Ref& ref = it->second;
        const auto& goes = ref.content ? leaving.content : leaving.managed;
        const Json& owner = ref.content ? content_[ref.index] : managed_[ref.index];
        // An unset predicate lets no owner of that record leave, so with an empty Leaving the
        // first owner found settles the answer.
        if (!goes || !goes(owner)) return true;
    }
    return false;
}

bool FileOwners::carried_by(std::string_view relative, const std::function<bool(const Json&)>& owner) const {
    const auto [first, last] = by_file_.equal_range(location_key(relative));
    // Managed lines are passed over, whatever `owner` would say of them.
    for (auto it = first; it != last; ++it)
        if (it->second.content && owner(content_[it->second.index])) return true;
    return false;
}

bool of_project(const Json& entry, std::string_view key) {
    const auto* slug = text_member(entry, "slug");
    if (slug && *slug == key) return true;
    const auto* project = text_member(entry, "project_id");
    return project && *project == key;
}

}  // namespace skerryclient_lib::mods
