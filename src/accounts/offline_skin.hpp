#pragma once
// Offline accounts' skins: one normalised PNG per account in the offline-skins folder, the
// built-in default where none is usable, and the copy staged into a game directory before a launch
// (for the companion, and optionally for the CustomSkinLoader mod).
#include <filesystem>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"
#include "core/paths.hpp"

namespace skerryclient_lib::skin {

namespace stdfs = std::filesystem;

inline constexpr std::size_t kMaxSyncedSkinBytes = 65'536;

// <offline skins folder>/<slug of the account id>.png
stdfs::path offline_skin_path(const stdfs::path& offline_skins_dir, const std::string& account_id);

// Checks a PNG data URL, re-encodes its pixels and stores them as the account's skin.
// {"saved": true, "sha256", "size", "variant"}.
Result<Json> save_offline_skin(const paths::AppPaths& paths, const std::string& account_id, const std::string& data_url,
                               const std::optional<std::string>& variant);

// The account's skin file, replaced by the built-in default when missing or invalid.
Result<stdfs::path> ensure_offline_skin_file(const stdfs::path& offline_skins_dir, const std::string& account_id);

struct StagingRequest {
    stdfs::path game_dir;
    std::optional<std::string> account_id = {};
    std::optional<std::string> username = {};
    std::optional<std::string> variant = {};
    bool use_local_skin_on_multiplayer = false;
    bool stage_for_custom_skin_loader = false;
};

// Writes "skerryclient/active-skin.png" and "skin.json" into the game directory (and the
// CustomSkinLoader files when asked), or clears them when there is no account: {"enabled": false}.
Result<Json> prepare_offline_skin_for_game(const paths::AppPaths& paths, const StagingRequest& request);

// Removes what an earlier staging left for CustomSkinLoader. Never fails.
void clear_custom_skin_loader_staging(const stdfs::path& game_dir, const std::optional<std::string>& username);

}  // namespace skerryclient_lib::skin
