/*
 * Turns measured facts about the machine into one flat JSON object for the page.
 * `get_hardware_metadata` takes the measurements and hands them to `hardware_metadata`, which
 * measures nothing itself and so can be called with made-up values. Numbers that JSON cannot
 * carry, and disk figures when no disk is found, come out as null.
 */
#include "commands/hardware_metadata.hpp"

#include <algorithm>
#include <cmath>

#include "platform/host.hpp"

namespace skerryclient_lib::commands {

namespace {

constexpr double kGiB = 1073741824.0;
constexpr std::uint64_t kMiB = 1048576;

// JSON has no NaN or infinity.
Json finite_or_null(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

}  // namespace

std::uint32_t recommended_memory_mb(double total_memory_gb) {
    // 7.8 GB becomes 7987 MiB and so gets 2048. Both limits are inclusive: exactly 4 GB is 4096
    // and still gets 1024.
    const double x = std::round(total_memory_gb * 1024.0);
    std::uint32_t m = 0;
    // Clamped before the cast, because converting an out-of-range double to an integer is
    // undefined. NaN stays 0 and gets the smallest recommendation.
    if (!std::isnan(x)) m = x <= 0 ? 0 : x >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(x);
    if (m <= 4096) return 1024;
    if (m <= 8192) return 2048;
    return 3072;
}

Json hardware_metadata(const hardware::HardwareInfo& hw, const platform::MemoryStatus& memory,
                       const std::vector<platform::Disk>& disks,
                       const std::vector<renderer::RendererCandidate>& candidates) {
    // Whole MiB, rounded down. These come from `memory`, while "ramGb" and the recommendation use
    // `hw`, so the figures need not match exactly.
    const std::uint64_t ram_total = memory.total_bytes / kMiB;
    const std::uint64_t ram_available = memory.available_bytes / kMiB;
    // "ramUsedMb" compares before subtracting, since the unsigned difference would wrap if more
    // were available than the total.
    Json out{{"arch", std::string(host::kPlatformArch)},
             {"autoMemoryMaxMb", 3072},
             {"cpu", hw.cpu},
             {"cpuLogicalCores", hw.logical_cpus},
             {"cpuModel", hw.cpu},
             {"gpu", hw.gpu},
             {"gpuDriver", hw.gpu_driver},
             {"java", hw.java},
             {"os", std::string(host::kPlatformName)},
             {"ramAvailableMb", ram_available},
             {"ramGb", finite_or_null(hw.total_memory_gb)},
             {"ramTotalMb", ram_total},
             {"ramUsedMb", ram_total > ram_available ? ram_total - ram_available : 0},
             {"recommendedMemoryMb", recommended_memory_mb(hw.total_memory_gb)},
             {"renderer", std::string(renderer::display_name(candidates.empty() ? renderer::RendererId::NATIVE
                                                                                 : candidates.front().renderer))},
             {"threads", hw.logical_cpus}};
    if (disks.empty()) {
        out["diskAvailableGb"] = nullptr;
        out["diskTotalGb"] = nullptr;
        out["diskUsedGb"] = nullptr;
    } else {
        std::uint64_t total = 0, available = 0;
        // The largest values are reported, not sums. Each maximum is taken on its own: disks of
        // 500 total with 100 free and 200 total with 150 free give 500 and 150.
        for (const auto& d : disks) {
            total = std::max(total, d.total_bytes);
            available = std::max(available, d.available_bytes);
        }
        const double total_gb = static_cast<double>(total) / kGiB;
        const double available_gb = static_cast<double>(available) / kGiB;
        out["diskTotalGb"] = finite_or_null(total_gb);
        out["diskAvailableGb"] = finite_or_null(available_gb);
        // Kept at zero or above.
        out["diskUsedGb"] = finite_or_null(std::max(total_gb - available_gb, 0.0));
    }
    return out;
}

Json get_hardware_metadata(const std::filesystem::path& renderers_dir) {
    // The same detection result feeds both the answer and the renderer choice.
    const auto hw = hardware::HardwareInfo::detect();
    const auto memory = platform::read_memory_status();
    const auto disks = platform::mounted_disks();
    return hardware_metadata(hw, memory, disks, renderer::automatic_selection(renderers_dir, "mojo", hw, "26.2"));
}

}  // namespace skerryclient_lib::commands
