#pragma once
// Puts one file of a Modrinth release into a mods folder: an intact file already there is kept,
// otherwise the bytes are fetched (three attempts; the Fabric API falls back to the Fabric Maven),
// checked by digest and size in memory, and only then staged in beside the destination:
// "{name}.skerryclient.part" is written, the old file moves to "{name}.skerryclient.previous",
// the part file is renamed into place, and the previous copy is deleted (or put back on failure).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "mods/modrinth_client.hpp"
#include "mods/profile_files.hpp"

namespace skerryclient_lib::mods {

namespace stdfs = std::filesystem;

// Without a size from Modrinth, a body longer than this is refused.
inline constexpr std::uint64_t kMaxModFileBytes = 1ull << 30;

// How an install puts a jar into a game folder's mods folder through the profile's keeper.
struct JarPlacing {
    Leaving own = {};                           // owners whose earlier file there the install replaces
    std::vector<const FileClaim*> claims = {};  // the install's own claims
    FileClaim* placed = nullptr;                // told when the install writes the jar itself
};

// Puts the file at `dest` (a mods folder's file) by the keeper's rule: a file there with these
// bytes is kept without a request; one that is neither empty nor `how.own`'s answers an error
// naming it, before and again after the download. The size of the file now at `dest`.
Result<std::uint64_t> download_modrinth_file(const ModrinthClient& client, const Json& file,
                                             const stdfs::path& dest, const JarPlacing& how = {});
// The file's bytes, fetched (three attempts; the Fabric API falls back to the Fabric Maven) and
// checked by digest and size; counted in the transfer's total. `dest` names it in messages.
Result<std::string> fetch_modrinth_file(const ModrinthClient& client, const Json& file,
                                        const stdfs::path& dest);
// Puts verified bytes at `dest` by the keeper's rule (as download_modrinth_file does after its
// download).
Result<Placed> place_mod_file(const stdfs::path& dest, std::string_view bytes, const std::string& digest,
                              std::uint64_t size, const JarPlacing& how = {});
// Writes verified bytes to `dest` through the part and previous files, whatever is there; only
// the keeper's placing calls it. The folder must exist.
Result<void> stage_mod_file(const stdfs::path& dest, std::string_view bytes);
// True when some byte is not an ASCII letter, digit, "+", "-", "." or "_".
bool contains_disallowed_char(std::string_view text);
// The Fabric Maven address of a Fabric API file served by the Modrinth CDN, if it has one.
std::optional<std::string> fabric_maven_address(const Json& file, std::string_view url);

}  // namespace skerryclient_lib::mods
