#pragma once
// The in-game switch of the active account: the new account's offline skin staged into the game
// folder, then "activeAccountId" saved, as one change of the accounts file.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"
#include "core/paths.hpp"

namespace skerryclient_lib::account_bridge {

// Stages (an account id) or clears (none) the offline skin in a game folder.
using StageSkin = std::function<Result<void>(
    const paths::AppPaths&, const std::filesystem::path& game_dir, std::optional<std::string> account_id,
    std::optional<std::string> username, std::optional<std::string> variant, bool use_local_skin,
    bool custom_skin_loader)>;

// Load, change and save the accounts document as one step against every other writer.
using UpdateAccounts = std::function<Result<void>(const paths::AppPaths&,
                                                  const std::function<Result<void>(Json& document)>& change)>;

struct CommitServices {
    UpdateAccounts update_accounts;
    StageSkin stage_skin;
};

// "Account no longer exists" when the id is not in the file; a staging error saves nothing.
Result<void> commit(const paths::AppPaths& paths, const std::filesystem::path& game_dir,
                    const std::string& id, bool use_local_skin, const CommitServices& services);

}  // namespace skerryclient_lib::account_bridge
