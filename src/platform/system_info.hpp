#pragma once
// The system information reader: physical memory and logical processors, from /proc.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace skerryclient_lib::platform {

struct SystemInfo {
    std::uint64_t total_memory_bytes = 0;
    std::vector<std::string> cpu_brands;  // one per logical processor, untrimmed
};

SystemInfo read_system_info();

// The MemTotal line of /proc/meminfo in bytes; 0 when absent.
std::uint64_t parse_meminfo_total(std::string_view meminfo);
// One brand per "processor" block of /proc/cpuinfo ("model name", else "Hardware"/"cpu model").
std::vector<std::string> parse_cpuinfo_brands(std::string_view cpuinfo);

}  // namespace skerryclient_lib::platform
