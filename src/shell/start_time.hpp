#pragma once
// The launcher's start time as milliseconds since the Unix epoch.
#include <chrono>
#include <cstdint>

namespace skerryclient_lib::shell {

// Whole seconds times 1000 plus the sub-second part in milliseconds; 0 before the epoch, and
// clamped to the largest signed 64-bit value.
std::int64_t epoch_millis(std::chrono::system_clock::time_point now);

}  // namespace skerryclient_lib::shell
