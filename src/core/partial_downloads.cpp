#include "core/partial_downloads.hpp"

namespace skerryclient_lib::commands {

std::size_t remove_partial_downloads(const paths::AppPaths& paths) {
    return remove_partial_downloads(paths.default_game_dir, paths.temp_dir);
}

}  // namespace skerryclient_lib::commands
