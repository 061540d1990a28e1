#pragma once
#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace skerryclient_lib::launch {

// Creates or truncates `path` and writes `bytes`, synced to disk; the OS error on failure.
Result<void> write_synced(const std::filesystem::path& path, std::string_view bytes);
// Writes through a temporary file in the same folder renamed over `path`.
Result<void> write_replacing(const std::filesystem::path& path, std::string_view bytes);

}  // namespace skerryclient_lib::launch
