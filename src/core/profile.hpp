#pragma once
// The game profile record, its stored and front-end JSON forms, and the migration of records
// written by older launcher versions.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::models {

struct SupportState {
    bool core_mods_removed = false;
    bool modpack_files_removed = false;
    std::optional<std::string> modified_at;

    static Result<SupportState> from_json(const Json& value);
    OrderedJson to_json() const;
    bool operator==(const SupportState&) const = default;
};

struct Profile {
    std::string id;
    std::string name;
    std::optional<std::string> account_id;  // legacy: cleared by every read
    std::string version;
    std::string java_path;
    std::uint32_t memory = 0;
    bool memory_auto = true;
    std::string mod_loader;
    std::optional<std::string> mod_preset;
    std::optional<std::string> loader_version;
    std::optional<std::string> modpack_name;
    std::optional<Json> quick_start;
    std::string created_at;
    std::optional<std::string> last_played;
    SupportState support_state;
    bool modified = false;
    std::vector<std::string> removed_core_mods;
    std::vector<std::string> removed_modpack_files;

    // Strict: a wrong type, a null where none is allowed or a missing required member rejects.
    static Result<Profile> from_json(const Json& value);
    // Members in declared order; "accountId" and "quickStart" only when present.
    OrderedJson to_json() const;
    bool operator==(const Profile&) const = default;
};

// Brings a freshly read record up to date; `stored` is the parsed file and is changed alike.
// True when the file needs writing back (as `stored`, so members unknown here survive).
bool migrate(Profile& profile, Json& stored);

// The compact form the front-end receives.
Result<std::string> to_compact_text(const Profile& profile);

}  // namespace skerryclient_lib::models
