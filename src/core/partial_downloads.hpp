#pragma once
// Leftover partial downloads of the launcher's own game and temporary directories.
#include <cstddef>

#include "core/file_helpers.hpp"
#include "core/paths.hpp"

namespace skerryclient_lib::commands {

// Below `default_game_dir`, then `temp_dir`, but not in `left_out`; a game directory chosen
// elsewhere is not walked.
std::size_t remove_partial_downloads(const paths::AppPaths& paths, const std::vector<stdfs::path>& left_out = {});

}  // namespace skerryclient_lib::commands
