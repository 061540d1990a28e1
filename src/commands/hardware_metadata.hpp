#pragma once
// The hardware overview of the settings screen, measured afresh on every call.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/json.hpp"
#include "core/hardware.hpp"
#include "platform/disks.hpp"
#include "runtimes/renderer.hpp"

namespace skerryclient_lib::commands {

// 1024, 2048 or 3072 MiB from the total memory, as the "defaultMemory" setting chooses.
std::uint32_t recommended_memory_mb(double total_memory_gb);

// The answer from measured facts; "renderer" names the first candidate (Native OpenGL if none).
Json hardware_metadata(const hardware::HardwareInfo& hardware, const platform::MemoryStatus& memory,
                       const std::vector<platform::Disk>& disks,
                       const std::vector<renderer::RendererCandidate>& candidates);

// Detects everything now and answers.
Json get_hardware_metadata(const std::filesystem::path& renderers_dir);

}  // namespace skerryclient_lib::commands
