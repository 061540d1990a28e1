#pragma once
// Writing whole files without ever writing through a link someone left at the name.
#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace skerryclient_lib {

// Writes every byte to `fd`, retrying after signals; the system's error otherwise.
Result<void> write_all(int fd, std::string_view bytes);

// Removes whatever file or link stands at `path` and creates it afresh (exclusively, links not
// followed) with `mode` before the umask; answers the open descriptor for writing.
Result<int> open_fresh_file(const std::filesystem::path& path, mode_t mode = 0644);

// Removes whatever file or link stands at `path`, creates it afresh (exclusively, links not
// followed) with `mode` before the umask, and writes `bytes`. A folder at `path` is an error.
Result<void> write_fresh_file(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644);

}  // namespace skerryclient_lib
