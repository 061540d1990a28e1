#pragma once
// The identity of an offline player: the name-based (MD5, version 3) UUID of
// "OfflinePlayer:" + name, the same on every machine.
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace skerryclient_lib::accounts {

// Names of 3 to 16 ASCII letters, digits or "_"; case is kept.
bool is_valid_player_name(std::string_view name);

Result<std::string> get_offline_uuid_command(std::string_view username);

}  // namespace skerryclient_lib::accounts
