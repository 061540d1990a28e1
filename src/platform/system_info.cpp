#include "platform/system_info.hpp"

#include <unistd.h>

#include <charconv>

#include "base/file_read.hpp"

namespace skerryclient_lib::platform {

namespace {

std::string read_text(const char* path) { return read_whole_file(path).value_or(std::string()); }

std::string_view strip(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

template <typename F>
void for_each_line(std::string_view text, F&& f) {
    while (!text.empty()) {
        const auto nl = text.find('\n');
        f(text.substr(0, nl));
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
}

}  // namespace

std::uint64_t parse_meminfo_total(std::string_view meminfo) {
    std::uint64_t total = 0;
    for_each_line(meminfo, [&](std::string_view line) {
        constexpr std::string_view key = "MemTotal:";
        if (!line.starts_with(key)) return;
        const auto value = strip(line.substr(key.size()));
        std::uint64_t kib = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), kib);
        if (ec == std::errc{}) total = kib * 1024;
        (void)end;
    });
    return total;
}

std::vector<std::string> parse_cpuinfo_brands(std::string_view cpuinfo) {
    std::vector<std::string> brands;
    bool in_block = false;
    bool named = false;
    for_each_line(cpuinfo, [&](std::string_view line) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) return;
        const auto key = strip(line.substr(0, colon));
        const auto value = strip(line.substr(colon + 1));
        if (key == "processor") {
            brands.emplace_back();
            in_block = true;
            named = false;
        } else if (in_block && !named && (key == "model name" || key == "Hardware" || key == "cpu model")) {
            brands.back() = std::string(value);
            named = key == "model name";
        }
    });
    return brands;
}

SystemInfo read_system_info() {
    SystemInfo info;
    info.total_memory_bytes = parse_meminfo_total(read_text("/proc/meminfo"));
    if (info.total_memory_bytes == 0) {
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long page_size = ::sysconf(_SC_PAGESIZE);
        if (pages > 0 && page_size > 0)
            info.total_memory_bytes = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
    }
    info.cpu_brands = parse_cpuinfo_brands(read_text("/proc/cpuinfo"));
    return info;
}

}  // namespace skerryclient_lib::platform
