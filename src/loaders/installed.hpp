#pragma once
// Which loader versions are installed in a game directory, answered from the version profiles
// under versions/ (a folder counts only when it holds {name}/{name}.json). Nothing here writes.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace skerryclient_lib::loaders {

namespace stdfs = std::filesystem;

// versions/ID/ID.json is a regular file for that triple. A version that would make an id other
// than one safe folder name ("../../x") is not installed.
bool profile_installed(const stdfs::path& game_dir, std::string_view minecraft_version,
                       std::string_view loader, std::string_view loader_version);

// Any version of the loader for that Minecraft version.
bool is_version_installed(const stdfs::path& game_dir, std::string_view minecraft_version,
                          std::string_view loader);

// The given version when not blank or "latest"; otherwise any version.
bool installed_version(const stdfs::path& game_dir, std::string_view minecraft_version,
                       std::string_view loader, const std::optional<std::string>& loader_version);

// The given version when it is installed, else the installed version whose folder changed last.
std::optional<std::string> resolved_installed_version(const stdfs::path& game_dir,
                                                      std::string_view minecraft_version,
                                                      std::string_view loader,
                                                      const std::optional<std::string>& loader_version);

// Bytes of the loader's own file (installer JAR or Fabric profile) still to download, from the
// length the server announces; 0 when installed or when no length is announced.
Result<std::uint64_t> estimate_download_bytes(const stdfs::path& game_dir, std::string_view minecraft_version,
                                              std::string_view loader,
                                              const std::optional<std::string>& loader_version);

}  // namespace skerryclient_lib::loaders
