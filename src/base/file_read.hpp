#pragma once
// Whole-file reads that report failure as a value: a folder, a missing file or a read error is
// an Error carrying the system's text, never an exception.
#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace skerryclient_lib {

// The file's bytes as they are. A path that names a folder fails with "Is a directory".
Result<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace skerryclient_lib
