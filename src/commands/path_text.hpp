#pragma once
#include <filesystem>
#include <string>

#include "base/text.hpp"

namespace skerryclient_lib::commands {

// A path as the page receives it: its bytes, invalid UTF-8 replaced by U+FFFD.
inline std::string path_text(const std::filesystem::path& path) { return text::from_utf8_lossy(path.native()); }

}  // namespace skerryclient_lib::commands
