#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace skerryclient_lib::commands {

namespace stdfs = std::filesystem;

// Total size of the regular files below `dir` (links are not followed; unreadable parts skipped).
std::uint64_t directory_size(const stdfs::path& dir);

// Deletes leftover "*.part" and "*.tmp" files below the game directory, then below the temporary
// directory, leaving out the folders in `left_out` (whoever keeps them sweeps them). Returns how
// many were deleted; never fails.
std::size_t remove_partial_downloads(const stdfs::path& default_game_dir, const stdfs::path& temp_dir,
                                     const std::vector<stdfs::path>& left_out = {});

}  // namespace skerryclient_lib::commands
