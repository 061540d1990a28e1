/*
 * Picks both directories from the paths record and returns the result of the three-argument
 * overload.
 */
#include "core/partial_downloads.hpp"

namespace skerryclient_lib::commands {

std::size_t remove_partial_downloads(const paths::AppPaths& paths, const std::vector<stdfs::path>& left_out) {
    return remove_partial_downloads(paths.default_game_dir, paths.temp_dir, left_out);
}

}  // namespace skerryclient_lib::commands
