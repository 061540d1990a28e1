#pragma once
// Classes of graphics adapters by model name, for choosing renderers.
#include <cstdint>
#include <string>
#include <string_view>

namespace skerryclient_lib::hardware {

enum class GpuClass : std::uint8_t {
    BasicAdapter = 0,
    LegacyIntel = 1,
    LegacyAmdNvidia = 2,
    EntryLevel = 3,
    Nvidia = 4,
    IntelArc = 5,
    IntelIntegrated = 6,
    RadeonRx = 7,
    Amd = 8,
    Unrecognized = 9,
};

// Returned once the cursor is past its last name.
inline constexpr std::uint8_t kGpuNamesEnd = 255;

// The pieces of a `HardwareInfo::gpu` text between " / " separators; empty pieces count.
class GpuNameCursor {
public:
    explicit GpuNameCursor(std::string_view gpu_text) : rest_(gpu_text) {}
    // The next piece, or nothing once exhausted.
    bool next(std::string_view& piece);

private:
    std::string_view rest_;
    bool done_ = false;
};

// Lower-cases ASCII, drops "(r)", "(tm)" and U+2122, and collapses white space.
std::string normalize_gpu_name(std::string_view name);

GpuClass classify_normalized_gpu_name(std::string_view normalized);

// The class of the next name of the cursor (0 to 9), or kGpuNamesEnd.
std::uint8_t classify_gpu_name(GpuNameCursor& cursor);

}  // namespace skerryclient_lib::hardware
