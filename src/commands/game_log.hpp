#pragma once
// Reading a profile's game log in pieces, so the page can follow a growing log.
#include <cstdint>
#include <filesystem>

#include "base/json.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::commands {

inline constexpr std::uint64_t game_log_piece = 1024 * 1024;

// Up to `max_bytes` from `position` (from 0 when the log is now shorter than that), split into
// lines: {"fileSize", "lines", "position", "truncated"}. A missing log or one that is not a
// regular file reads as empty. A piece never ends inside a character: an incomplete character
// at its end is left for the next read.
Result<Json> read_game_log(const std::filesystem::path& file, std::uint64_t position,
                           std::uint64_t max_bytes = game_log_piece);

}  // namespace skerryclient_lib::commands
