/*
 * Keeps a JSON list in the game directory with one object per pack import, matched by project and
 * world. note_pending_import replaces the pack's object, forget_pending_import drops it, and
 * pending_import_files reads it back, confirming each file against its stored digest. Those three
 * take the records lock themselves, while pending_imports leaves that to its caller. Changes are
 * made by reading the whole list, filtering it and writing it back.
 */
#include "content/pending_import.hpp"

#include "base/json.hpp"
#include "base/text.hpp"
#include "content/client.hpp"
#include "content/record.hpp"
#include "core/storage.hpp"
#include "mods/profile_files.hpp"

namespace skerryclient_lib::content {

namespace {

std::vector<Json> read_all(const stdfs::path& game_dir) {
    return fs::read_json(game_dir / kPendingImportsFile, std::vector<Json>{});
}

// An object without a "world_name", or with null there, matches only a key that has no world.
bool is_of(const Json& stored, const ImportKey& key) {
    if (string_at(stored, "project") != key.project) return false;
    const Json world = value_or(stored, "world_name", nullptr);
    return key.world ? world == Json(*key.world) : world.is_null();
}

// A missing or malformed "files" gives an empty list, and elements that are not strings are
// dropped.
std::vector<std::string> files_of(const Json& stored) {
    std::vector<std::string> out;
    const Json files = value_or(stored, "files", nullptr);
    if (!files.is_array()) return out;
    for (const Json& f : files)
        if (f.is_string()) out.push_back(f.get<std::string>());
    return out;
}

// An empty list is stored as no file at all. Removing a file that is already gone is not an error,
// so that case succeeds.
Result<void> write_all_entries(const stdfs::path& game_dir, const std::vector<Json>& entries) {
    const stdfs::path file = game_dir / kPendingImportsFile;
    if (!entries.empty()) return fs::write_json_atomic(file, entries);
    std::error_code ec;
    stdfs::remove(file, ec);
    if (ec) return fail(Error::os(ec));
    return {};
}

// These names are written into the list as keys; changing one would leave lists already on disk
// unconfirmed.
constexpr std::pair<std::string_view, digest::Algorithm> kAlgorithms[] = {
    {"sha1", digest::Algorithm::sha1},
    {"sha256", digest::Algorithm::sha256},
    {"sha512", digest::Algorithm::sha512}};

std::string_view name_of(digest::Algorithm algorithm) {
    for (const auto& [name, a] : kAlgorithms)
        if (a == algorithm) return name;
    return {};
}

// Whether the file at `path` still holds what the list says was placed there.
bool holds_listed_bytes(const stdfs::path& game_dir, const std::string& path, const Json& listed) {
    // Exactly one digest is expected per file, which also makes the begin() calls below valid.
    if (!listed.is_object() || listed.size() != 1) return false;
    const std::string& name = listed.begin().key();
    const Json& hex = listed.begin().value();
    if (!hex.is_string() || hex.get_ref<const std::string&>().empty()) return false;
    for (const auto& [known, algorithm] : kAlgorithms) {
        if (name != known) continue;
        auto target = safe_join(game_dir, path);
        std::error_code ec;
        // symlink_status does not follow links, so a symlink at this path is not accepted even if
        // its target holds the right bytes.
        if (!target || !stdfs::is_regular_file(stdfs::symlink_status(*target, ec))) return false;
        auto computed = digest::hex_of_file(algorithm, *target);
        // A file whose digest cannot be computed counts as not holding the bytes.
        return computed && text::ascii_equals_ignoring_case(*computed, hex.get_ref<const std::string&>());
    }
    return false;
}

}  // namespace

std::set<std::string> pending_import_files(const stdfs::path& game_dir, const ImportKey& key) {
    auto lock = lock_records(game_dir);
    std::set<std::string> out;
    for (const Json& e : read_all(game_dir)) {
        if (!is_of(e, key)) continue;
        // A file the game or the player wrote since the kill is theirs, not the pack's to take.
        const Json hashes = value_or(e, "hashes", nullptr);
        // `hashes` is const, so looking up a missing key with [] is undefined; contains() has to
        // come first. The name is moved out only after both tests have used it.
        for (auto& f : files_of(e))
            if (hashes.is_object() && hashes.contains(f) && holds_listed_bytes(game_dir, f, hashes[f]))
                out.insert(std::move(f));
    }
    return out;
}

Result<void> note_pending_import(const stdfs::path& game_dir, const ImportKey& key, std::string_view owner,
                                 const std::vector<PlacedFile>& files) {
    // Held from the read to the write, so that a change made by another holder of the lock in
    // between is not lost.
    auto lock = lock_records(game_dir);
    std::vector<Json> kept;
    for (auto& e : read_all(game_dir))
        if (!is_of(e, key)) kept.push_back(std::move(e));
    // "files" keeps its earlier shape, so that what reads only the names goes on reading them.
    Json names = Json::array();
    // Maps a path to a one-member object, as holds_listed_bytes expects: "mods/a.jar" with SHA-1
    // "ab12" becomes {"mods/a.jar": {"sha1": "ab12"}}. If a path comes twice, the last digest
    // stays.
    Json hashes = Json::object();
    for (const auto& f : files) {
        names.push_back(f.path);
        hashes[f.path] = Json{{std::string(name_of(f.algorithm)), f.hex}};
    }
    kept.push_back(Json{{"files", std::move(names)},
                        {"hashes", std::move(hashes)},
                        {"owner", std::string(owner)},
                        {"project", key.project},
                        {"world_name", key.world ? Json(*key.world) : Json(nullptr)}});
    return write_all_entries(game_dir, kept);
}

void forget_pending_import(const stdfs::path& game_dir, const ImportKey& key) {
    auto lock = lock_records(game_dir);
    auto stored = read_all(game_dir);
    std::vector<Json> kept;
    for (auto& e : stored)
        if (!is_of(e, key)) kept.push_back(std::move(e));
    // Writes only when an object was dropped, or to remove a file that holds no objects. Moving
    // elements out of `stored` does not change its size, so the comparison holds.
    if (kept.size() != stored.size() || (kept.empty() && stdfs::exists(game_dir / kPendingImportsFile)))
        (void)write_all_entries(game_dir, kept);
}

std::vector<PendingImport> pending_imports(const stdfs::path& game_dir) {
    std::vector<PendingImport> out;
    for (const Json& e : read_all(game_dir)) {
        if (!e.is_object()) continue;
        // Names are passed on without checking digests, and an object lacking an "owner" is still
        // listed, with an empty one.
        out.push_back({string_at(e, "owner").value_or(""), files_of(e)});
    }
    return out;
}

}  // namespace skerryclient_lib::content
