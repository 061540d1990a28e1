#include "content/pending_import.hpp"

#include "base/json.hpp"
#include "content/client.hpp"
#include "content/record.hpp"
#include "core/storage.hpp"

namespace skerryclient_lib::content {

namespace {

std::vector<Json> read_all(const stdfs::path& game_dir) {
    return fs::read_json(game_dir / kPendingImportsFile, std::vector<Json>{});
}

bool is_of(const Json& stored, const ImportKey& key) {
    if (string_at(stored, "project") != key.project) return false;
    const Json world = value_or(stored, "world_name", nullptr);
    return key.world ? world == Json(*key.world) : world.is_null();
}

std::vector<std::string> files_of(const Json& stored) {
    std::vector<std::string> out;
    const Json files = value_or(stored, "files", nullptr);
    if (!files.is_array()) return out;
    for (const Json& f : files)
        if (f.is_string()) out.push_back(f.get<std::string>());
    return out;
}

Result<void> write_all_entries(const stdfs::path& game_dir, const std::vector<Json>& entries) {
    const stdfs::path file = game_dir / kPendingImportsFile;
    if (!entries.empty()) return fs::write_json_atomic(file, entries);
    std::error_code ec;
    stdfs::remove(file, ec);
    if (ec) return fail(Error::os(ec));
    return {};
}

}  // namespace

std::set<std::string> pending_import_files(const stdfs::path& game_dir, const ImportKey& key) {
    auto lock = lock_records(game_dir);
    std::set<std::string> out;
    for (const Json& e : read_all(game_dir))
        if (is_of(e, key))
            for (auto& f : files_of(e)) out.insert(std::move(f));
    return out;
}

Result<void> note_pending_import(const stdfs::path& game_dir, const ImportKey& key, std::string_view owner,
                                 const std::vector<std::string>& files) {
    auto lock = lock_records(game_dir);
    std::vector<Json> kept;
    for (auto& e : read_all(game_dir))
        if (!is_of(e, key)) kept.push_back(std::move(e));
    kept.push_back(Json{{"files", files},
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
    if (kept.size() != stored.size() || (kept.empty() && stdfs::exists(game_dir / kPendingImportsFile)))
        (void)write_all_entries(game_dir, kept);
}

std::vector<PendingImport> pending_imports(const stdfs::path& game_dir) {
    std::vector<PendingImport> out;
    for (const Json& e : read_all(game_dir)) {
        if (!e.is_object()) continue;
        out.push_back({string_at(e, "owner").value_or(""), files_of(e)});
    }
    return out;
}

}  // namespace skerryclient_lib::content
