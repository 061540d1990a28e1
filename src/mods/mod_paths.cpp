/*
 * Finds a profile's game folder, reduces slash-separated names to one plain component, and creates
 * folders with failures reported through an error code.
 */
#include "mods/mod_paths.hpp"

#include "core/profiles.hpp"

namespace skerryclient_lib::mods {

stdfs::path game_dir(const paths::AppPaths& paths, std::string_view profile_id) {
    return profiles::game_dir(paths, profile_id);
}

std::optional<std::string> last_plain_component(std::string_view name) {
    while (!name.empty() && name.back() == '/') name.remove_suffix(1);
    const auto slash = name.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") return std::nullopt;
    return std::string(last);
}

bool create_folder(const stdfs::path& dir, std::error_code& ec) {
    ec.clear();
    // create_directories also returns false when the folder already exists, so success is read
    // from the error code alone.
    stdfs::create_directories(dir, ec);
    return !ec;
}

}  // namespace skerryclient_lib::mods
