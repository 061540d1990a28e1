/*
 * Decides from the stored entries whether managed jars are in place and unchanged. The check of a
 * single entry, which ends in a digest comparison, is the base of the others: one applies it to
 * the whole record, one to the entries that could satisfy a pack's mods, and one joins the
 * provider's entries with the pack's. Malformed entries count as invalid, while malformed pack
 * elements are passed over.
 */
#include "mods/managed_validity.hpp"

#include "base/json.hpp"
#include "minecraft/file_integrity.hpp"
#include "mods/managed_record.hpp"
#include "mods/mod_paths.hpp"
#include "mods/quickstart.hpp"

namespace skerryclient_lib::mods {

namespace {

// A pack mod's text that takes part only when it is a non-empty string.
const std::string* non_empty(const Json* value) {
    if (!value || !value->is_string() || value->get_ref<const std::string&>().empty()) return nullptr;
    return &value->get_ref<const std::string&>();
}

const Json* member(const Json& value, const char* key) {
    if (!value.is_object()) return nullptr;
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

}  // namespace

bool managed_file_valid(const stdfs::path& game_dir, const Json& entry) {
    if (!entry.is_object()) return false;
    const auto* filename = text_member(entry, "filename");
    if (!filename) return false;
    auto name = last_plain_component(*filename);
    if (!name) return false;

    const Json* hashes = member(entry, "hashes");
    const Json* digest = hashes ? member(*hashes, "sha512") : nullptr;
    // SHA-1 is consulted when the "sha512" key is absent, not when its value is unusable:
    // {"sha512": "", "sha1": "ab"} fails the next check.
    if (!digest) digest = hashes ? member(*hashes, "sha1") : nullptr;
    if (!digest || !digest->is_string() || digest->get_ref<const std::string&>().empty()) return false;

    // Stays 0 for a size that is missing, negative or not an integer: -5 and 12.5 both leave 0. A
    // non-negative number held as signed is converted.
    std::uint64_t size = 0;
    if (const Json* s = member(entry, "file_size")) {
        if (s->is_number_unsigned())
            size = s->get<std::uint64_t>();
        else if (s->is_number_integer() && s->get<std::int64_t>() >= 0)
            size = static_cast<std::uint64_t>(s->get<std::int64_t>());
    }
    return file_integrity::verify_file(mods_dir_of(game_dir) / *name, digest->get_ref<const std::string&>(),
                                       size);
}

bool managed_mods_ready(const paths::AppPaths& paths, std::string_view profile_id) {
    const stdfs::path game = game_dir(paths, profile_id);
    const auto list = read_managed_list(game);
    // An empty list also stands for a missing record, so it must not pass as ready.
    if (list.empty()) return false;
    for (const Json& entry : list)
        if (!managed_file_valid(game, entry)) return false;
    return true;
}

bool required_mods_present(const Json& pack_mods, const std::vector<Json>& entries,
                           const stdfs::path& game_dir) {
    if (!pack_mods.is_array()) return true;
    for (const Json& mod : pack_mods) {
        // Trimmed as the installers trim it, so a pack slug with blanks meets its own entry.
        const std::string slug = quick_start_slug(mod);
        if (!mod.is_object() || slug.empty()) continue;
        const Json* required = member(mod, "required");
        // Only a literal false makes a mod optional; a missing member, null or 0 still leaves it
        // required.
        if (required && *required == Json(false)) continue;
        const Json* vid_value = member(mod, "versionId");
        // The second spelling is read when the first key is absent. A null "versionId" counts as
        // present and leaves no id to match.
        if (!vid_value) vid_value = member(mod, "version_id");
        const std::string* version_id = non_empty(vid_value);
        const std::string* version = non_empty(member(mod, "version"));
        bool satisfied = false;
        // A mismatch or a damaged jar does not end the search, since another entry with the same
        // slug may still satisfy the mod.
        for (const Json& entry : entries) {
            const auto* eslug = text_member(entry, "slug");
            if (!eslug || *eslug != slug) continue;
            if (version_id) {
                const auto* v = text_member(entry, "version_id");
                if (!v || *v != *version_id) continue;
            }
            if (version) {
                const auto* v = text_member(entry, "version");
                if (!v || *v != *version) continue;
            }
            if (!managed_file_valid(game_dir, entry)) continue;
            satisfied = true;
            break;
        }
        if (!satisfied) return false;
    }
    return true;
}

bool installation_valid(const stdfs::path& game_dir, const Json& pack, const std::vector<Json>& entries) {
    for (const Json& entry : entries) {
        const auto* provider = text_member(entry, "provider");
        // Entries of other providers are not checked here, though a required pack mod can still
        // bring them to the file check below.
        if (provider && *provider == "modrinth" && !managed_file_valid(game_dir, entry)) return false;
    }
    if (const Json* mods = member(pack, "mods"); mods && mods->is_array())
        return required_mods_present(*mods, entries, game_dir);
    return true;
}

}  // namespace skerryclient_lib::mods
