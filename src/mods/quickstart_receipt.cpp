// The pack receipt: written once a pack installation verified, compared with one rebuilt from the
// current record, so that readiness costs no request and, thanks to the stamps, no hashing of
// unchanged files.
#include "base/json.hpp"
#include "core/storage.hpp"
#include "minecraft/file_integrity.hpp"
#include "mods/managed_record.hpp"
#include "mods/managed_validity.hpp"
#include "mods/mod_paths.hpp"
#include "mods/quickstart.hpp"

namespace skerryclient_lib::mods {

// Used both to write the receipt and to rebuild it for comparison, so any change to its shape
// makes receipts already on disk unequal. The installed entries keep their order, which therefore
// counts in the comparison.
Json pack_receipt(std::string_view minecraft_version, std::string_view loader, const Json& pack,
                  const std::vector<Json>& installed) {
    Json list = Json::array();
    for (const auto& e : installed) list.push_back(e);
    return Json{{"installed", std::move(list)},
                {"loader", std::string(loader)},
                {"minecraft", std::string(minecraft_version)},
                {"pack", pack},
                {"schema", 1}};
}

bool quick_start_ready(const paths::AppPaths& paths, std::string_view profile_id,
                       std::string_view minecraft_version, std::string_view loader, const Json& pack) {
    const stdfs::path game = game_dir(paths, profile_id);
    // Loaded before installation_valid, which checks the files.
    file_integrity::load_stamps(paths.cache_dir / kModStampFileName);
    const std::vector<Json> entries = fs::read_json(managed_record_path(game), std::vector<Json>{});
    // A missing receipt reads as null, which never equals the rebuilt object, so the pack counts
    // as not ready.
    const Json stored = fs::read_json(game / kPackReceiptName, Json(nullptr));
    // A different version, loader, pack or record entry ends the check here, before any mod file
    // is looked at.
    if (stored != pack_receipt(minecraft_version, loader, pack, entries)) return false;
    return installation_valid(game, pack, entries);
}

bool quick_start_item_ready(const stdfs::path& game_dir, const std::vector<Json>& entries, const Json& mod) {
    const std::string slug = quick_start_slug(mod);
    // Without a slug there is no entry to look for, so the item does not hold up readiness.
    if (slug.empty()) return true;
    const Json* entry = nullptr;
    // The first entry with the slug decides; later duplicates are not looked at.
    for (const auto& e : entries) {
        const auto* s = text_member(e, "slug");
        if (s && *s == slug) {
            entry = &e;
            break;
        }
    }
    if (!entry) return false;
    const bool valid = managed_file_valid(game_dir, *entry);
    // A version id named by the pack takes precedence over a version number. With neither, a valid
    // file of any version is enough.
    if (auto id = quick_start_version_id(mod, false)) {
        const auto* have = text_member(*entry, "version_id");
        return valid && have && *have == *id;
    }
    if (auto number = quick_start_version_number(mod, false)) {
        const auto* have = text_member(*entry, "version");
        return valid && have && *have == *number;
    }
    return valid;
}

}  // namespace skerryclient_lib::mods
