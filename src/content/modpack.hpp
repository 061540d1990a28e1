#pragma once
// Modrinth modpacks: reading what a pack needs (game version, loader) and importing a pack
// archive into a profile's game directory.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::content {

namespace stdfs = std::filesystem;

// What a pack may make the launcher read, fetch and unpack.
struct PackLimits {
    std::uint64_t index_bytes = 16ull << 20;    // "modrinth.index.json"
    std::uint64_t unpacked_bytes = 4ull << 30;  // all override entries together
    std::uint64_t file_bytes = 1ull << 30;      // one index file without a declared "fileSize"
    unsigned download_workers = 6;              // index files fetched side by side
};

// Imports the pack: every path is checked and every index file is downloaded and verified
// before anything in the game directory changes; then, under the profile's records lock and
// decided again there, the files are moved into place in the pack's order (index files, then
// override entries) and `entry` is recorded with them as its "installed_files". A failure leaves
// the directory and the records as they were. A file in place that another item carries is never
// overwritten; the pack becomes one more owner of it when it holds the pack's bytes. A file no
// record names is the player's and is left alone and not listed, with `replace` or without. The
// pack's own earlier file (on its entry, or placed by an unfinished import of it, see
// pending_import.hpp) is overwritten with `replace` and otherwise kept when it holds the pack's
// bytes. With `replace`, files the earlier installation recorded and this one did not write are
// deleted unless another item still carries them. Answers the recorded entry.
Result<Json> import_modpack(const stdfs::path& game_dir, std::string_view pack_bytes, std::string_view identifier,
                            const std::optional<std::string>& world, bool replace, Json entry,
                            const PackLimits& limits = {});

// The "dependencies" object of the pack's index; an empty object when it cannot be read.
Json pack_dependencies(std::string_view pack_bytes, const PackLimits& limits = {});

Result<Json> resolve_modpack(std::string_view provider, std::string_view project_id, std::string_view slug,
                             const std::optional<std::string>& minecraft_version,
                             const std::optional<std::string>& loader,
                             const std::optional<std::string>& version_id);

}  // namespace skerryclient_lib::content
