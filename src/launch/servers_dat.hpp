#pragma once
// Merging the profile's configured multiplayer servers into the game's own servers.dat.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/nbt.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::servers {

// Duplicate key of an address: trimmed, trailing dots removed, ASCII letters lower-cased.
std::string normalize_address(std::string_view address);

// The "ip" text of one element of the "servers" list, when it is a non-empty Compound holding one.
std::optional<std::string> nbt_server_ip(const nbt::Tag& entry);

// Keeps the player's own entries, drops those at a configured address and appends the configured
// servers. servers.dat is replaced atomically after a backup copy to servers.dat.bak; on any
// failure the file is left as it was.
Result<void> merge_servers_dat(const std::filesystem::path& game_dir, const Json& configured);

}  // namespace skerryclient_lib::servers
