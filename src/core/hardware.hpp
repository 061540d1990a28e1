#pragma once
// What the launcher knows about the machine. Neither detection can fail: a missing fact
// becomes a fixed text.
#include <cstdint>
#include <string>

namespace skerryclient_lib::hardware {

struct HardwareInfo {
    std::string cpu;
    std::string gpu;         // adapter names joined with " / "
    std::string gpu_driver;  // "macOS " and the system version
    std::string java;
    double total_memory_gb = 0.0;
    std::uint64_t logical_cpus = 0;

    // Processors and memory only; the program-derived fields get their "deferred" texts.
    static HardwareInfo detect_startup();
    // Also runs the display report, the version report and "java -version" (blocking).
    static HardwareInfo detect();

    bool operator==(const HardwareInfo&) const = default;
};

}  // namespace skerryclient_lib::hardware
