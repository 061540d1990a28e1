#include "launch/bridge_commit.hpp"

namespace skerryclient_lib::account_bridge {

namespace {

std::optional<std::string> text_at(const Json* v, const char* key) {
    if (!v || !v->is_object()) return std::nullopt;
    auto it = v->find(key);
    return it != v->end() && it->is_string() ? std::optional(it->get<std::string>()) : std::nullopt;
}

Json* find_account(Json& document, const std::string& id) {
    if (!document.is_object()) return nullptr;
    auto accounts = document.find("accounts");
    if (accounts == document.end() || !accounts->is_array()) return nullptr;
    for (auto& a : *accounts)
        if (text_at(&a, "id") == id) return &a;
    return nullptr;
}

}  // namespace

Result<void> commit(const paths::AppPaths& paths, const std::filesystem::path& game_dir,
                    const std::string& id, bool use_local_skin, const CommitServices& services) {
    return services.update_accounts(paths, [&](Json& document) -> Result<void> {
        Json* account = find_account(document, id);
        if (!account) return fail("Account no longer exists");
        if (text_at(account, "type") == "OFFLINE") {
            const Json* profile =
                account->is_object() && account->contains("profile") ? &(*account)["profile"] : nullptr;
            SKERRY_CHECK(services.stage_skin(paths, game_dir, id, text_at(profile, "username"),
                                             text_at(profile, "skinVariant"), use_local_skin, false));
        } else {
            SKERRY_CHECK(
                services.stage_skin(paths, game_dir, std::nullopt, std::nullopt, std::nullopt, true, false));
        }
        document["activeAccountId"] = id;
        return {};
    });
}

}  // namespace skerryclient_lib::account_bridge
