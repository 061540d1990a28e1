#pragma once
// The launcher settings: one free JSON object in settings.json, laid over defaults derived from
// the machine. Keys the launcher does not know pass through untouched.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "core/hardware.hpp"
#include "core/paths.hpp"

namespace skerryclient_lib::settings {

// The built-in defaults for this machine.
Json defaults(const paths::AppPaths& paths, const hardware::HardwareInfo& hardware);

// Never fails: broken settings read as defaults. Applies the one-time corrections and writes
// them back (write errors ignored).
Json load(const paths::AppPaths& paths, const hardware::HardwareInfo& hardware);

// "gameDirectory" as stored when it is not blank, else the default game directory.
std::filesystem::path game_directory(const paths::AppPaths& paths, const hardware::HardwareInfo& hardware);

// Copies the current game directory into `new_dir` and points the setting there. The old
// directory is left as it was. Returns the new directory as stored.
Result<std::string> change_game_directory(const paths::AppPaths& paths, const hardware::HardwareInfo& hardware,
                                          std::string_view new_dir);

// "downloadConcurrency": how many files an install fetches at once, 1 to 64; a missing or
// non-integer value means 8.
std::size_t download_concurrency(const Json& settings);

// Deep merge of objects; a non-object on either side leaves the target unchanged.
void merge_json(Json& target, const Json& overlay);

}  // namespace skerryclient_lib::settings
