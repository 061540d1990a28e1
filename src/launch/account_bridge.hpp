#pragma once
// The private loopback line over which the in-game companion asks the launcher for accounts and
// announces how the game is about to end. One JSON line in, one JSON line out, per connection.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"
#include "core/paths.hpp"
#include "shell/invoke.hpp"

namespace skerryclient_lib::account_bridge {

inline constexpr std::size_t max_request_bytes = 65'536;
inline constexpr const char* failure_reply_text =
    "Could not complete the account request. Reconnect the account in SkerryClient if its session expired.";

// The account bodies behind "list", "prepare" and "commit". Each answers the reply object or an
// error (never sent: the peer gets the one failure reply).
struct AccountMethods {
    std::function<Result<Json>(const paths::AppPaths&)> list;
    std::function<Result<Json>(const paths::AppPaths&, const std::string& id)> prepare;
    // Switches the active account; the bridge then answers `list`.
    std::function<Result<void>(const paths::AppPaths&, const std::filesystem::path& game_dir,
                               const std::string& id, bool use_local_skin)>
        commit;
    // The skin pre-cache: the accounts document, and one account's cache brought up to date.
    std::function<Json(const paths::AppPaths&)> load_accounts;
    std::function<void(const paths::AppPaths&, const Json& account)> cache_skin;
};

struct Flags {
    std::atomic<bool> running{true};
    std::atomic<bool> exit_intent{false};
    std::atomic<bool> exit_complete{false};
    std::atomic<bool> exit_crash{false};
};

struct StartOptions {
    paths::AppPaths paths;
    std::filesystem::path game_dir;
    bool use_local_skin = false;
    shell::AppHandle app;
    AccountMethods methods;
};

class AccountBridge {
  public:
    // Listens on 127.0.0.1 (port from the system) and starts the request thread.
    static Result<std::shared_ptr<AccountBridge>> start(StartOptions options);
    // Stops the request thread; the port is closed once it has noticed (within ~20 ms).
    ~AccountBridge();
    AccountBridge(const AccountBridge&) = delete;
    AccountBridge& operator=(const AccountBridge&) = delete;

    // "<port>:<token>", the value of SKERRYCLIENT_ACCOUNT_BRIDGE.
    const std::string& environment_value() const { return environment_value_; }
    bool exit_intent() const { return flags_->exit_intent; }
    bool exit_complete() const { return flags_->exit_complete; }
    bool exit_crash() const { return flags_->exit_crash; }

  private:
    AccountBridge(std::string env, std::shared_ptr<Flags> flags)
        : environment_value_(std::move(env)), flags_(std::move(flags)) {}
    std::string environment_value_;
    std::shared_ptr<Flags> flags_;
};

// Equal length and equal bytes, comparing every byte whatever differs first.
bool token_matches(std::string_view given, std::string_view expected);

}  // namespace skerryclient_lib::account_bridge
