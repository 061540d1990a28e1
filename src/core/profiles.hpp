#pragma once
// The profile store: one directory per profile below `profiles_dir` holding "profile.json" and
// the profile's "game" directory, the index file and the selected profile. No cache: every
// call reads the disk again.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "core/paths.hpp"
#include "core/profile.hpp"

namespace skerryclient_lib::profiles {

namespace stdfs = std::filesystem;
using models::Profile;

struct NewProfile {
    std::string name{};
    std::string version{};
    std::string java_path{};
    std::uint32_t memory = 0;
    std::optional<bool> memory_auto{};
    std::optional<std::string> mod_loader{};
    std::optional<std::string> mod_preset{};
    std::optional<std::string> loader_version{};
    std::optional<std::string> modpack_name{};
    std::optional<Json> quick_start{};
};

struct ProfileChanges {
    std::string name{};
    std::uint32_t memory = 0;
    std::optional<bool> memory_auto{};
    std::string version{};
    std::optional<std::string> mod_loader{};
    std::optional<std::string> mod_preset{};
    std::optional<std::string> loader_version{};
};

// Every readable profile, in list order; unreadable records are skipped silently.
Result<std::vector<Profile>> list(const paths::AppPaths& paths);
Result<std::optional<Profile>> get(const paths::AppPaths& paths, std::string_view id);
Result<void> save(const paths::AppPaths& paths, const Profile& profile);
Result<Profile> create(const paths::AppPaths& paths, const NewProfile& request);
Result<Profile> update(const paths::AppPaths& paths, std::string_view id, const ProfileChanges& changes);
Result<void> delete_profile(const paths::AppPaths& paths, std::string_view id);
Result<void> select(const paths::AppPaths& paths, std::string_view id);
// The selected profile, falling back to (and selecting) the first one; nothing without profiles.
Result<std::optional<Profile>> selected(const paths::AppPaths& paths);
Result<void> clear_all(const paths::AppPaths& paths);
// Removes the "temp-" profile directories; returns how many.
Result<std::uint64_t> clean_temporary(const paths::AppPaths& paths);
// `profiles_dir`/slugify(id)/"game"; checks nothing.
stdfs::path game_dir(const paths::AppPaths& paths, std::string_view id);
// Moves the regular files of one profile's mods directory into another's; returns how many.
Result<std::uint64_t> move_mods(const paths::AppPaths& paths, std::string_view from_id, std::string_view to_id);

// Writes the index when its content would change.
Result<void> write_index(const stdfs::path& index_file, const std::vector<Profile>& profiles);

// The stored form of one record or of the index, as written to disk.
Result<std::string> stored_text(const Profile& profile);
Result<std::string> index_text(const std::vector<Profile>& profiles);

}  // namespace skerryclient_lib::profiles
