/*
 * Reads and writes profile records as JSON and updates records in older forms. Profile::from_json
 * decodes members into locals and returns the first error, so callers get a whole record or none.
 * A caller then passes that record and the same parsed JSON to migrate, which changes both in step
 * and tells whether the file needs writing. Members that from_json does not know are ignored there
 * and survive only in the parsed JSON, not through to_json.
 */
#include "core/profile.hpp"

#include "base/json_decode.hpp"
#include "base/text.hpp"

namespace skerryclient_lib::models {

namespace jd = json_decode;

namespace {

// A member that may be missing (then the default) but never null.
template <typename T, typename Decode>
Result<T> defaulted(const Json& object, std::string_view key, Decode decode, T fallback) {
    // Only a missing key takes the fallback; a null that is present goes to the decoder like any
    // other value.
    auto it = object.find(key);
    if (it == object.end()) return fallback;
    return decode(*it);
}

Result<std::vector<std::string>> text_list(const Json& value) {
    SKERRY_TRY(items, jd::array(value));
    std::vector<std::string> out;
    out.reserve(items->size());
    for (const auto& item : *items) {
        // One item that is not a string rejects the whole list.
        SKERRY_TRY(s, jd::string(item));
        out.push_back(std::move(s));
    }
    return out;
}

// Treats a missing member and a null alike and otherwise keeps a copy of the JSON without checking
// its shape.
Result<std::optional<Json>> any_but_null(const Json& object, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return std::optional<Json>(*it);
}

template <typename T>
OrderedJson or_null(const std::optional<T>& value) {
    return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

}  // namespace

// Accepts an array or an object. The array needs exactly three elements, so [true, false, null]
// means core mods removed, modpack files not removed and no time. In the object form each member
// may be missing.
Result<SupportState> SupportState::from_json(const Json& value) {
    SupportState s;
    if (value.is_array()) {
        // The sequence form lists the members in declared order.
        if (value.size() != 3) return fail(jd::invalid_value(value, "struct SupportState with 3 elements"));
        SKERRY_TRY(core, jd::boolean(value[0]));
        SKERRY_TRY(pack, jd::boolean(value[1]));
        // Here null is the only way to say "no time", because a shorter array has been rejected
        // above.
        if (!value[2].is_null()) {
            SKERRY_TRY(at, jd::string(value[2]));
            s.modified_at = std::move(at);
        }
        s.core_mods_removed = core;
        s.modpack_files_removed = pack;
        return s;
    }
    if (!value.is_object()) return fail(jd::invalid_type(value, "struct SupportState"));
    SKERRY_TRY(core, defaulted(value, "coreModsRemoved", jd::boolean, false));
    SKERRY_TRY(pack, defaulted(value, "modpackFilesRemoved", jd::boolean, false));
    SKERRY_TRY(at, jd::optional(value, "modifiedAt", jd::string));
    s.core_mods_removed = core;
    s.modpack_files_removed = pack;
    s.modified_at = std::move(at);
    return s;
}

OrderedJson SupportState::to_json() const {
    OrderedJson j = OrderedJson::object();
    j["coreModsRemoved"] = core_mods_removed;
    j["modpackFilesRemoved"] = modpack_files_removed;
    // Written even when unset, as null, so the object always has the same three members.
    j["modifiedAt"] = or_null(modified_at);
    return j;
}

Result<Profile> Profile::from_json(const Json& v) {
    if (!v.is_object()) return fail(jd::invalid_type(v, "struct Profile"));
    Profile p;
    // The members are decoded one after another, so with several bad ones the first in this order
    // is reported.
    SKERRY_TRY(id, jd::required(v, "id", jd::string));
    SKERRY_TRY(name, jd::required(v, "name", jd::string));
    SKERRY_TRY(account_id, jd::optional(v, "accountId", jd::string));
    SKERRY_TRY(version, jd::required(v, "version", jd::string));
    SKERRY_TRY(java_path, jd::required(v, "javaPath", jd::string));
    SKERRY_TRY(memory, jd::required(v, "memory", jd::u32));
    // Records without this member count as using automatic memory, matching the default in the
    // struct.
    SKERRY_TRY(memory_auto, defaulted(v, "memoryAuto", jd::boolean, true));
    SKERRY_TRY(mod_loader, jd::required(v, "modLoader", jd::string));
    SKERRY_TRY(mod_preset, jd::optional(v, "modPreset", jd::string));
    SKERRY_TRY(loader_version, jd::optional(v, "loaderVersion", jd::string));
    SKERRY_TRY(modpack_name, jd::optional(v, "modpackName", jd::string));
    // A stored null becomes an unset value, which to_json then leaves out instead of writing null
    // again.
    SKERRY_TRY(quick_start, any_but_null(v, "quickStart"));
    SKERRY_TRY(created_at, jd::required(v, "createdAt", jd::string));
    SKERRY_TRY(last_played, jd::optional(v, "lastPlayed", jd::string));
    SKERRY_TRY(support_state, defaulted(v, "supportState", SupportState::from_json, SupportState{}));
    SKERRY_TRY(modified, defaulted(v, "modified", jd::boolean, false));
    SKERRY_TRY(core_mods, defaulted(v, "removedCoreMods", text_list, std::vector<std::string>{}));
    SKERRY_TRY(pack_files, defaulted(v, "removedModpackFiles", text_list, std::vector<std::string>{}));
    p.id = std::move(id);
    p.name = std::move(name);
    p.account_id = std::move(account_id);
    p.version = std::move(version);
    p.java_path = std::move(java_path);
    p.memory = memory;
    p.memory_auto = memory_auto;
    p.mod_loader = std::move(mod_loader);
    p.mod_preset = std::move(mod_preset);
    p.loader_version = std::move(loader_version);
    p.modpack_name = std::move(modpack_name);
    p.quick_start = std::move(quick_start);
    p.created_at = std::move(created_at);
    p.last_played = std::move(last_played);
    p.support_state = std::move(support_state);
    p.modified = modified;
    p.removed_core_mods = std::move(core_mods);
    p.removed_modpack_files = std::move(pack_files);
    return p;
}

OrderedJson Profile::to_json() const {
    OrderedJson j = OrderedJson::object();
    j["id"] = id;
    j["name"] = name;
    // An unset account is left out, while unset values such as "modPreset" are written as null.
    // After migrate the key is therefore absent from this form.
    if (account_id) j["accountId"] = *account_id;
    j["version"] = version;
    j["javaPath"] = java_path;
    j["memory"] = memory;
    j["memoryAuto"] = memory_auto;
    j["modLoader"] = mod_loader;
    j["modPreset"] = or_null(mod_preset);
    j["loaderVersion"] = or_null(loader_version);
    j["modpackName"] = or_null(modpack_name);
    if (quick_start) j["quickStart"] = OrderedJson(*quick_start);
    j["createdAt"] = created_at;
    j["lastPlayed"] = or_null(last_played);
    j["supportState"] = support_state.to_json();
    j["modified"] = modified;
    j["removedCoreMods"] = removed_core_mods;
    j["removedModpackFiles"] = removed_modpack_files;
    return j;
}

// Removes "engine" and "accountId", and in one case changes the loader. A second call with the
// same pair returns false, because both triggers are gone after the first.
bool migrate(Profile& profile, Json& stored) {
    bool needs_write = false;
    if (auto engine = stored.find("engine"); engine != stored.end()) {
        // The text is copied before the erase, which invalidates the iterator. A value that is not
        // a string becomes empty, so the member is dropped without touching the loader.
        const std::string value = engine->is_string() ? engine->get<std::string>() : std::string();
        stored.erase(engine);
        needs_write = true;
        // Records of one pre-release with a separate engine choice ran Fabric under the hood.
        const std::string_view trimmed = text::trim(value);
        // All four conditions must hold. Engine "other", version "26.3" and loader "Vanilla"
        // become "fabric"; with engine "Java" or another version only the "engine" member goes.
        if (!trimmed.empty() && text::ascii_lower(trimmed) != "java" && profile.version == "26.3" &&
            text::ascii_lower(profile.mod_loader) == "vanilla") {
            profile.mod_loader = "fabric";
            // A loader version stored for the old loader does not apply to the new one, so it is
            // cleared in the record and in the stored JSON.
            profile.loader_version.reset();
            stored["modLoader"] = "fabric";
            stored.erase("loaderVersion");
        }
    }
    if (profile.account_id) {
        profile.account_id.reset();
        stored.erase("accountId");
        needs_write = true;
    }
    return needs_write;
}

// Built on to_json, so it follows the same rules for omitted and null members.
Result<std::string> to_compact_text(const Profile& profile) { return to_compact_json(profile.to_json()); }

}  // namespace skerryclient_lib::models
