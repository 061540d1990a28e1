#pragma once
// Small file steps shared by the component installers.
#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace skerryclient_lib::runtime_files {

namespace stdfs = std::filesystem;

// Creates or truncates `path` and writes `bytes`; errors are the system's.
Result<void> write_file(const stdfs::path& path, std::string_view bytes);
// Replaces `destination` with `temp`: deletes an existing destination, then renames, falling back
// to copy-and-delete when the rename fails.
Result<void> replace_with(const stdfs::path& temp, const stdfs::path& destination);
// Deletes a file, ignoring every error.
void remove_quietly(const stdfs::path& path);

}  // namespace skerryclient_lib::runtime_files
