#pragma once
#include <cstdint>

namespace skerryclient_lib::commands {

// Total memory in MiB from GiB: truncated towards zero, saturating (NaN and negatives give 0).
std::uint64_t total_memory_mb(double total_memory_gb);

}  // namespace skerryclient_lib::commands
