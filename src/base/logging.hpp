#pragma once
// The launcher's log: lines go to standard output and to one file in the log directory, which is
// started afresh when it reaches its size limit. Timestamps are UTC.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace skerryclient_lib::logging {

enum class Level { Trace = 0, Debug, Info, Warn, Error };

struct Config {
    std::optional<std::filesystem::path> file;  // none: standard output only
    std::uintmax_t max_file_bytes = 40000;
    Level level = Level::Info;
    // Targets (by prefix) with a level of their own.
    std::vector<std::pair<std::string, Level>> target_levels;
    bool to_stdout = true;
};

// The launcher's settings: Info, with the HTTP and TLS layers at Warn.
Config launcher_config(std::optional<std::filesystem::path> file);

void configure(Config config);
bool enabled(Level level, std::string_view target);
void log(Level level, std::string_view target, std::string_view text);

std::string_view level_name(Level level);
// Parses "trace", "debug", "info", "warn"/"warning", "error" (any case) or the numbers 1-5.
std::optional<Level> parse_level(std::string_view text);

// One formatted line, without the newline: "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] text".
std::string format_line(std::int64_t unix_ms, Level level, std::string_view target, std::string_view text);

inline void info(std::string_view target, std::string_view text) { log(Level::Info, target, text); }
inline void warn(std::string_view target, std::string_view text) { log(Level::Warn, target, text); }
inline void error(std::string_view target, std::string_view text) { log(Level::Error, target, text); }

}  // namespace skerryclient_lib::logging
