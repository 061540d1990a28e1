#pragma once
// The shell's log directory: the application's data folder, "logs" below it.
#include <filesystem>

#include "base/result.hpp"

namespace skerryclient_lib::log_dir {

Result<std::filesystem::path> shell_log_dir();

}  // namespace skerryclient_lib::log_dir
