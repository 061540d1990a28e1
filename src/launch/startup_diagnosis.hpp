#pragma once
// Reading why a game died during start-up from the end of its log.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace skerryclient_lib::launch {

inline constexpr std::size_t log_tail_bytes = 2'097'152;

// White-space runs as one space, trimmed, cut to 360 characters followed by "...".
std::string compact_text(std::string_view text);

// The last line naming a start-up failure, with the last "caused by:" line when it differs.
std::optional<std::string> diagnose_startup_log(const std::filesystem::path& log);

// The last `max` bytes of a file, read from there (the file may be large); nullopt if unreadable.
std::optional<std::string> read_tail(const std::filesystem::path& path, std::size_t max);

}  // namespace skerryclient_lib::launch
