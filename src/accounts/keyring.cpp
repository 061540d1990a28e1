#include "accounts/keyring.hpp"

#include "base/json.hpp"
#include "core/storage.hpp"

namespace skerryclient_lib::accounts {

std::vector<credential_store::Entry> keyring_entries(const std::string& account_id) {
    std::vector<credential_store::Entry> entries;
    if (auto current = credential_store::Entry::create(kKeyringService, "Microsoft/" + account_id))
        entries.push_back(std::move(*current));
    if (auto legacy = credential_store::Entry::create(kLegacyKeyringService, account_id))
        entries.push_back(std::move(*legacy));
    return entries;
}

void delete_keyring_entries(const std::string& account_id) {
    for (const auto& entry : keyring_entries(account_id)) (void)entry.delete_credential();
}

void clear_secure_tokens(const paths::AppPaths& paths) {
    const Json document = fs::read_json(paths.accounts_file, Json{{"accounts", Json::array()}});
    if (!document.is_object()) return;
    const auto accounts = document.find("accounts");
    if (accounts == document.end() || !accounts->is_array()) return;
    for (const auto& account : *accounts) {
        if (!account.is_object()) continue;
        const auto type = account.find("type");
        const auto id = account.find("id");
        if (type == account.end() || *type != "MICROSOFT") continue;
        if (id == account.end() || !id->is_string()) continue;
        delete_keyring_entries(id->get<std::string>());
    }
}

}  // namespace skerryclient_lib::accounts
