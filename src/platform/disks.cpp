#include "platform/disks.hpp"

#include <sys/statvfs.h>

#include <algorithm>
#include <sstream>

#include "base/file_read.hpp"

#include <cctype>

namespace skerryclient_lib::platform {

namespace {

// /proc files report no size; the whole-file read reads to the end.
std::string read_proc_file(const char* path) { return read_whole_file(path).value_or(std::string()); }

std::uint64_t kib_value(std::string_view meminfo, std::string_view key) {
    for (std::size_t pos = 0; pos < meminfo.size();) {
        auto end = meminfo.find('\n', pos);
        if (end == std::string_view::npos) end = meminfo.size();
        std::string_view line = meminfo.substr(pos, end - pos);
        pos = end + 1;
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ':') continue;
        std::uint64_t value = 0;
        for (char c : line.substr(key.size() + 1))
            if (c >= '0' && c <= '9') value = value * 10 + static_cast<unsigned>(c - '0');
        return value * 1024;
    }
    return 0;
}

// /proc/self/mounts writes blanks in paths as octal escapes.
std::string unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
            out.push_back(static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

}  // namespace

MemoryStatus parse_memory_status(std::string_view meminfo) {
    return {kib_value(meminfo, "MemTotal"), kib_value(meminfo, "MemAvailable")};
}

MemoryStatus read_memory_status() {
    return parse_memory_status(read_proc_file("/proc/meminfo"));
}

std::vector<std::string> block_device_mounts(std::string_view mounts) {
    std::vector<std::string> out;
    std::vector<std::string> devices;
    std::istringstream in{std::string(mounts)};
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, mount_point;
        if (!(fields >> device >> mount_point)) continue;
        if (!device.starts_with("/dev/")) continue;
        if (std::find(devices.begin(), devices.end(), device) != devices.end()) continue;
        devices.push_back(device);
        out.push_back(unescape(mount_point));
    }
    return out;
}

std::vector<Disk> mounted_disks() {
    std::vector<Disk> out;
    for (const auto& mount : block_device_mounts(read_proc_file("/proc/self/mounts"))) {
        struct statvfs st;
        if (::statvfs(mount.c_str(), &st) != 0) continue;
        out.push_back({mount, static_cast<std::uint64_t>(st.f_blocks) * st.f_frsize,
                       static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize});
    }
    return out;
}

}  // namespace skerryclient_lib::platform
