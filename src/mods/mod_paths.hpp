#pragma once
// Where a profile's mods live, and the one rule for turning a file name from a record or from
// Modrinth into a name inside the mods folder.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/paths.hpp"

namespace skerryclient_lib::mods {

namespace stdfs = std::filesystem;

inline constexpr std::string_view kManagedRecordName = ".skerryclient-managed-mods.json";

// profiles_dir / slugify(id) / "game"; nothing checks that the profile exists.
stdfs::path game_dir(const paths::AppPaths& paths, std::string_view profile_id);
inline stdfs::path mods_dir_of(const stdfs::path& game_dir) {
    return game_dir / "mods";
}
inline stdfs::path managed_record_path(const stdfs::path& game_dir) {
    return game_dir / kManagedRecordName;
}

// The last component of a "/"-separated name when it is a plain name. Trailing slashes are
// ignored ("a/" gives "a"); "", "/", ".", "..", and names ending in "/." or "/.." have none.
std::optional<std::string> last_plain_component(std::string_view name);

// Creates a folder and its missing parents (mode 0777 before the umask).
bool create_folder(const stdfs::path& dir, std::error_code& ec);

}  // namespace skerryclient_lib::mods
