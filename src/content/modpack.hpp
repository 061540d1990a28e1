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
// before anything in the game directory changes; then the files are moved into place in the
// pack's order (index files, then override entries). A failure leaves the directory as it was.
// A file in place that another content entry or a managed mod names is never overwritten; it is
// listed, as one more owner of it, when it holds the pack's bytes. Without `replace`, any other
// file in place is taken as installed only when it holds the pack's bytes and is the pack's own
// (on its record entry, or placed by an unfinished import of it, see pending_import.hpp). With
// `replace`, files an earlier installation of the pack recorded and this one did not write are
// deleted afterwards unless another item still carries them. Answers the written paths.
Result<std::vector<std::string>> import_modpack(const stdfs::path& game_dir, std::string_view pack_bytes,
                                                std::string_view identifier,
                                                const std::optional<std::string>& world, bool replace,
                                                const PackLimits& limits = {});

// The "dependencies" object of the pack's index; an empty object when it cannot be read.
Json pack_dependencies(std::string_view pack_bytes, const PackLimits& limits = {});

Result<Json> resolve_modpack(std::string_view provider, std::string_view project_id, std::string_view slug,
                             const std::optional<std::string>& minecraft_version,
                             const std::optional<std::string>& loader,
                             const std::optional<std::string>& version_id);

}  // namespace skerryclient_lib::content
