#include "base/logging.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <system_error>

namespace skerryclient_lib::logging {

namespace stdfs = std::filesystem;

namespace {

struct Logger {
    std::mutex mutex;
    Config config;
};

Logger& logger() {
    static Logger instance;
    return instance;
}

Level level_for(const Config& config, std::string_view target) {
    Level level = config.level;
    std::size_t best = 0;
    for (const auto& [prefix, l] : config.target_levels) {
        if (target.starts_with(prefix) && prefix.size() >= best) {
            best = prefix.size();
            level = l;
        }
    }
    return level;
}

void append_to_file(const Config& config, const std::string& line) {
    std::error_code ec;
    stdfs::create_directories(config.file->parent_path(), ec);
    auto size = stdfs::file_size(*config.file, ec);
    // Only the newest file is kept: a full file is replaced by a fresh one.
    bool fresh = !ec && size + line.size() > config.max_file_bytes && size > 0;
    std::ofstream out(*config.file, fresh ? std::ios::binary | std::ios::trunc : std::ios::binary | std::ios::app);
    out << line;
}

}  // namespace

Config launcher_config(std::optional<stdfs::path> file) {
    Config c;
    c.file = std::move(file);
    c.target_levels = {{"curl", Level::Warn}, {"http", Level::Warn}, {"tls", Level::Warn},
                       {"openssl", Level::Warn}, {"skerryclient_lib::http", Level::Warn}};
    return c;
}

void configure(Config config) {
    std::lock_guard lock(logger().mutex);
    logger().config = std::move(config);
}

bool enabled(Level level, std::string_view target) {
    std::lock_guard lock(logger().mutex);
    return level >= level_for(logger().config, target);
}

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Trace: return "TRACE";
        case Level::Debug: return "DEBUG";
        case Level::Info: return "INFO";
        case Level::Warn: return "WARN";
        case Level::Error: return "ERROR";
    }
    return "INFO";
}

std::optional<Level> parse_level(std::string_view text) {
    std::string t(text);
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
    if (t == "trace" || t == "1") return Level::Trace;
    if (t == "debug" || t == "2") return Level::Debug;
    if (t == "info" || t == "3") return Level::Info;
    if (t == "warn" || t == "warning" || t == "4") return Level::Warn;
    if (t == "error" || t == "5") return Level::Error;
    return std::nullopt;
}

std::string format_line(std::int64_t unix_ms, Level level, std::string_view target, std::string_view text) {
    std::time_t secs = static_cast<std::time_t>(unix_ms / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    return fmt::format("[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] {}", tm.tm_year + 1900, tm.tm_mon + 1,
                       tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, target, level_name(level), text);
}

void log(Level level, std::string_view target, std::string_view text) {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    std::lock_guard lock(logger().mutex);
    const Config& config = logger().config;
    if (level < level_for(config, target)) return;
    std::string line = format_line(ms, level, target, text) + "\n";
    if (config.to_stdout) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
    if (config.file) append_to_file(config, line);
}

}  // namespace skerryclient_lib::logging
