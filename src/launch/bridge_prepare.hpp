#pragma once
// A working game session for one account, asked for by the in-game companion.
#include <functional>
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"
#include "core/paths.hpp"
#include "launch/bridge_accounts.hpp"

namespace skerryclient_lib::account_bridge {

// The Microsoft sign-in chain and the accounts file, as the accounts part provides them.
struct SessionServices {
    AccountSources sources;
    std::function<Result<void>(const paths::AppPaths&, const Json& document)> save_accounts;
    std::function<Result<Json>(const std::string& refresh_token)> refresh;
    std::function<Result<Json>(const std::string& access_token)> xbox_live;
    std::function<Result<Json>(const std::string& xbl_token)> xsts;
    std::function<Result<Json>(const std::string& xsts_token, const std::string& user_hash)> minecraft;
    std::function<Result<Json>(const std::string& access_token)> minecraft_profile;
    std::function<std::int64_t()> now_seconds;
};

Result<Json> prepare(const paths::AppPaths& paths, const std::string& id, const SessionServices& services);

}  // namespace skerryclient_lib::account_bridge
