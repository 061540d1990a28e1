#include "content/record.hpp"

#include <vector>

#include "base/text.hpp"
#include "content/client.hpp"
#include "core/profiles.hpp"
#include "core/storage.hpp"

namespace skerryclient_lib::content {

namespace {

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

Result<stdfs::path> unsafe() {
    return fail("Archive contained an unsafe path");
}

}  // namespace

stdfs::path game_directory(const paths::AppPaths& paths, std::string_view profile_id) {
    return profiles::game_dir(paths, profile_id);
}

bool is_single_component(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::optional<std::string> plain_last_component(std::string_view name) {
    const auto slash = name.find_last_of('/');
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    if (!is_single_component(last)) return std::nullopt;
    return std::string(last);
}

Result<stdfs::path> content_folder(const stdfs::path& game_dir, std::string_view type,
                                   const std::optional<std::string>& world) {
    if (type == "mod") return game_dir / "mods";
    if (type == "resourcepack") return game_dir / "resourcepacks";
    if (type == "shader") return game_dir / "shaderpacks";
    if (type == "world") return game_dir / "saves";
    if (type == "modpack") return game_dir;
    if (type == "datapack") {
        if (!world) return fail("Choose a world first");
        if (!is_single_component(*world)) return fail("Invalid folder name");
        return game_dir / "saves" / *world / "datapacks";
    }
    return fail("Unsupported content type: " + std::string(type));
}

Result<stdfs::path> safe_join(const stdfs::path& base, std::string_view relative) {
    std::string text(relative);
    for (char& c : text)
        if (c == '\\') c = '/';
    if (text.empty() || text.find('\0') != std::string::npos || text.find(':') != std::string::npos)
        return unsafe();
    if (text.front() == '/') return unsafe();
    std::vector<std::string_view> names;
    std::string_view rest(text);
    bool first = true;
    while (true) {
        const auto slash = rest.find('/');
        const std::string_view seg = rest.substr(0, slash);
        if (seg == "..") return unsafe();
        if (first && seg == ".") return unsafe();
        first = false;
        if (!seg.empty() && seg != ".") names.push_back(seg);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    if (names.empty()) return unsafe();
    // The launcher's own records and staging files are never content.
    if (names.front().starts_with(".skerryclient")) return unsafe();
    for (const auto& name : names)
        if (ends_with(name, ".skerryclient.part") || ends_with(name, ".skerryclient.previous"))
            return unsafe();
    // A link already inside the game directory would carry writes and deletions out of it.
    stdfs::path walk = base;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        walk /= stdfs::path(std::string(names[i]));
        std::error_code ec;
        const auto status = stdfs::symlink_status(walk, ec);
        if (ec || !stdfs::exists(status)) break;
        if (stdfs::is_symlink(status)) return unsafe();
    }
    return stdfs::path(base.native() + "/" + text);
}

std::string relative_path(const stdfs::path& base, const stdfs::path& path) {
    auto b = base.begin();
    auto p = path.begin();
    while (b != base.end() && p != path.end() && *b == *p) {
        ++b;
        ++p;
    }
    std::string out;
    if (b == base.end()) {
        for (; p != path.end(); ++p) {
            if (p->empty()) continue;
            if (!out.empty()) out += "/";
            out += p->native();
        }
    } else {
        out = path.native();
    }
    out = text::from_utf8_lossy(out);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

bool entry_matches(const std::optional<std::string>& slug, const std::optional<std::string>& type,
                   const std::optional<Json>& world, const Json& stored) {
    if (string_at(stored, "slug") != slug) return false;
    if (string_at(stored, "content_type") != type) return false;
    if (type == "datapack") {
        std::optional<Json> stored_world;
        if (stored.is_object()) {
            auto it = stored.find("world_name");
            if (it != stored.end()) stored_world = *it;
        }
        if (stored_world != world) return false;
    }
    return true;
}

Result<void> record_installed_content(const stdfs::path& game_dir, const Json& entry) {
    auto lock = lock_records(game_dir);
    const stdfs::path file = game_dir / kRecordFile;
    auto stored = fs::read_json(file, std::vector<Json>{});
    const auto slug = string_at(entry, "slug");
    const auto type = string_at(entry, "content_type");
    std::optional<Json> world;
    if (entry.is_object()) {
        auto it = entry.find("world_name");
        if (it != entry.end()) world = *it;
    }
    std::vector<Json> kept;
    for (auto& e : stored)
        if (!entry_matches(slug, type, world, e)) kept.push_back(std::move(e));
    kept.push_back(entry);
    return fs::write_json_atomic(file, kept);
}

bool entry_of_project(const Json& e, std::string_view identifier, std::string_view type,
                      const std::optional<std::string>& world) {
    if (!e.is_object()) return false;
    const bool belongs = string_at(e, "project_id") == std::string(identifier) ||
                         string_at(e, "slug") == std::string(identifier);
    if (!belongs || string_at(e, "content_type") != std::string(type)) return false;
    return !world || string_at(e, "world_name") == world;
}

void remove_replaced_files(const stdfs::path& game_dir, std::string_view identifier, std::string_view type,
                           const std::optional<std::string>& world, const std::set<std::string>& kept) {
    auto lock = lock_records(game_dir);
    const auto owners = mods::FileOwners::read(game_dir);
    const mods::FileOwners::Leaving replaced{
        .content = [&](const Json& e) { return entry_of_project(e, identifier, type, world); },
        .managed = nullptr,
    };
    std::set<std::string> keep;
    for (const auto& path : kept) keep.insert(mods::location_key(path));
    for (const Json& e : owners.content_entries()) {
        if (!replaced.content(e)) continue;
        auto files = e.find("installed_files");
        if (files == e.end() || !files->is_array()) continue;
        for (const Json& f : *files) {
            if (!f.is_string()) continue;
            const auto& rel = f.get_ref<const std::string&>();
            if (keep.contains(mods::location_key(rel)) || owners.carried_by_others(rel, replaced)) continue;
            auto target = safe_join(game_dir, rel);
            if (!target) continue;
            std::error_code ec;
            if (stdfs::is_regular_file(stdfs::symlink_status(*target, ec))) stdfs::remove(*target, ec);
        }
    }
}

}  // namespace skerryclient_lib::content
