#pragma once
// The skin manager's services: the saved skins per account, another player's public skin, and a
// head image for a skin on the texture host.
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"
#include "core/paths.hpp"

namespace skerryclient_lib::skin {

inline constexpr std::size_t kMaxLibrarySkins = 8;

// The account's saved skins, [] when none. Never fails.
Json read_account_skin_library(const paths::AppPaths& paths, const std::string& account_id);
Result<void> write_account_skin_library(const paths::AppPaths& paths, const std::string& account_id, const Json& skins);

// {"skinUrl", "username", "uuid", "variant"} of a player name.
Result<Json> resolve_public_player_skin(const std::string& username);

// The face with its hat layer, 128x128, as a PNG data URL.
Result<std::string> render_skin_head_data_url(const std::string& skin_url);

}  // namespace skerryclient_lib::skin
