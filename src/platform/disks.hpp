#pragma once
// Memory that can be handed out now and the mounted disks with their space, from /proc and
// statvfs (the stand-in for the system information reader of the macOS edition).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace skerryclient_lib::platform {

struct MemoryStatus {
    std::uint64_t total_bytes = 0;
    std::uint64_t available_bytes = 0;
};

struct Disk {
    std::string mount_point;
    std::uint64_t total_bytes = 0;
    std::uint64_t available_bytes = 0;
};

MemoryStatus read_memory_status();
// MemTotal and MemAvailable of a /proc/meminfo text.
MemoryStatus parse_memory_status(std::string_view meminfo);

// One entry per mounted block device (pseudo file systems left out).
std::vector<Disk> mounted_disks();
// The mount points of block devices in a /proc/self/mounts text, one per device.
std::vector<std::string> block_device_mounts(std::string_view mounts);

}  // namespace skerryclient_lib::platform
