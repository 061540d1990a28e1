/*
 * Loads and saves the accounts document while keeping tokens in the system keyring and offline
 * skins in files of their own. load() puts both back into the document in memory; save_locked()
 * takes them out of a copy before writing, and cleans up after accounts that have disappeared
 * since the last save. One process-wide recursive lock covers load(), save() and update(). For a
 * change based on the current contents, update() holds that lock from the read to the write, so
 * changes from other threads are not lost.
 */
#include "accounts/accounts_file.hpp"

#include <set>

#include "accounts/keyring.hpp"
#include "accounts/offline_skin.hpp"
#include "accounts/skin_check.hpp"
#include "base/logging.hpp"
#include "core/storage.hpp"

namespace skerryclient_lib::accounts {

namespace {

constexpr std::string_view kLogTarget = "skerryclient_lib::accounts";

Json empty_document() { return Json{{"accounts", Json::array()}}; }

bool is_type(const Json& account, std::string_view type) {
    auto it = account.find("type");
    return it != account.end() && it->is_string() && it->get_ref<const std::string&>() == type;
}

const std::string* string_id(const Json& account) {
    auto it = account.find("id");
    return it != account.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

Json* accounts_array(Json& document) {
    if (!document.is_object()) return nullptr;
    auto it = document.find("accounts");
    return it != document.end() && it->is_array() ? &*it : nullptr;
}

// The cast only reaches the overload above, which looks up and changes nothing; the result is
// const again.
const Json* accounts_array(const Json& document) { return accounts_array(const_cast<Json&>(document)); }

// Ids of the accounts of one kind (or of every kind when `type` is empty).
std::set<std::string> ids_of(const Json& document, std::string_view type) {
    std::set<std::string> ids;
    if (const Json* list = accounts_array(document))
        for (const auto& account : *list)
            if (account.is_object() && (type.empty() || is_type(account, type)))
                if (const auto* id = string_id(account)) ids.insert(*id);
    return ids;
}

// Replaces a profile that is missing or not an object with an empty one, so callers must first
// rule out values they want to keep.
Json& profile_object(Json& account) {
    auto& profile = account["profile"];
    if (!profile.is_object()) profile = Json::object();
    return profile;
}

// Tries the entries in order and takes the first that can be read and parsed; store_tokens()
// writes only the first, so the others serve as fallbacks for reading. If none works, the account
// is marked expired and gets no tokens.
void restore_tokens(Json& account, const std::string& id) {
    for (const auto& entry : keyring_entries(id)) {
        auto password = entry.get_password();
        if (!password) continue;
        auto tokens = parse_json(*password);
        if (!tokens) continue;
        account["tokens"] = std::move(*tokens);
        return;
    }
    account["authState"] = "expired";
}

// Fills in the image URLs that save_locked() strips from offline accounts. If the skin file cannot
// be provided, read or validated, the account stays as it was stored. A "skinVariant" that is
// already text is kept.
void restore_offline_skin(const paths::AppPaths& paths, Json& account, const std::string& id) {
    auto path = skin::ensure_offline_skin_file(paths.offline_skins_dir, id);
    if (!path) return;
    auto bytes = fs::read_file_bytes(*path);
    if (!bytes || !skin::validate_skin_png(*bytes)) return;
    // A "profile" of another kind than object or null is left as it is (nothing to merge into).
    auto existing = account.find("profile");
    if (existing != account.end() && !existing->is_object() && !existing->is_null()) return;
    Json& profile = profile_object(account);
    const std::string data_url = skin::png_data_url(*bytes);
    profile["skinUrl"] = data_url;
    profile["activeSkinUrl"] = data_url;
    profile["offlineSkinEnabled"] = true;
    auto variant = profile.find("skinVariant");
    if (variant == profile.end() || !variant->is_string()) profile["skinVariant"] = "classic";
}

void forget_removed_offline_account(const paths::AppPaths& paths, const std::string& id) {
    const auto skin_file = skin::offline_skin_path(paths.offline_skins_dir, id);
    std::error_code ec;
    if (std::filesystem::is_regular_file(std::filesystem::status(skin_file, ec))) {
        std::filesystem::remove(skin_file, ec);
        // If the skin file cannot be deleted, the library entry stays as well.
        if (ec) return;
    }
    Json library = fs::read_json(paths.skin_library_file, Json{{"accounts", Json::object()}});
    if (!library.is_object()) return;
    auto entries = library.find("accounts");
    if (entries == library.end() || !entries->is_object()) return;
    entries->erase(id);
    (void)fs::write_json_atomic(paths.skin_library_file, library);
}

Result<void> store_tokens(const std::string& id, const Json& tokens) {
    auto text = to_compact_json(tokens);
    if (!text) return fail("System keyring refused the Microsoft tokens", text.error());
    auto entries = keyring_entries(id);
    if (entries.empty()) return fail("System keyring entry could not be created");
    if (auto stored = entries.front().set_password(*text); !stored)
        return fail("System keyring refused the Microsoft tokens", stored.error());
    return {};
}

// The caller must hold the accounts lock. The stored file is compared with `document` to find
// removed accounts, so `document` must be the complete list: an account left out loses its keyring
// entry or its offline skin.
Result<void> save_locked(const paths::AppPaths& paths, const Json& document) {
    const Json stored = fs::read_json(paths.accounts_file, empty_document());

    // Ids of every kind count here, so a keyring entry goes only when no account uses the id any
    // more. The offline check below is narrower: an id that changed from OFFLINE to MICROSOFT
    // still loses its offline skin and library entry.
    const auto kept = ids_of(document, "");
    for (const auto& id : ids_of(stored, "MICROSOFT"))
        if (!kept.contains(id)) delete_keyring_entries(id);

    const auto kept_offline = ids_of(document, "OFFLINE");
    for (const auto& id : ids_of(stored, "OFFLINE"))
        if (!kept_offline.contains(id)) forget_removed_offline_account(paths, id);

    // Each offline account must have its skin file before it is saved, since the URLs are dropped
    // below. A failure returns before the accounts file is written.
    for (const auto& id : ids_of(document, "OFFLINE"))
        SKERRY_CHECK(skin::ensure_offline_skin_file(paths.offline_skins_dir, id));

    // Tokens and image URLs are removed from this copy only; the caller's document keeps them.
    Json copy = document;
    if (Json* list = accounts_array(copy)) {
        for (auto& account : *list) {
            if (!account.is_object()) continue;
            if (is_type(account, "OFFLINE")) {
                auto profile = account.find("profile");
                if (profile != account.end() && profile->is_object()) {
                    profile->erase("skinUrl");
                    profile->erase("activeSkinUrl");
                }
            }
            const auto* id = string_id(account);
            auto tokens = account.find("tokens");
            // An account without tokens keeps its flags and its keyring entry, so saving one whose
            // tokens could not be restored does not wipe them.
            if (tokens == account.end() || tokens->is_null()) continue;
            if (!is_type(account, "MICROSOFT") || !id) {
                // The keychain holds Microsoft tokens only, under the account's id; tokens of any
                // other account have nowhere safe to go and never reach the file.
                account.erase(tokens);
                continue;
            }
            auto stored_tokens = store_tokens(*id, *tokens);
            // Removed whether or not the keyring accepted them, so the tokens do not reach the
            // file either way.
            account.erase("tokens");
            if (stored_tokens) {
                // load() asks the keyring only when this flag is the boolean true.
                account["secureTokens"] = true;
                account["secureTokenStore"] = "keychain";
            } else {
                logging::warn(kLogTarget, "System keyring unavailable for Microsoft tokens: " + stored_tokens.error().chain());
                // Without its tokens the account cannot play: it asks for a new sign-in instead of
                // reading as signed in. No token is kept on disk in their place.
                account.erase("secureTokens");
                account.erase("secureTokenStore");
                account["authState"] = "expired";
            }
        }
    }
    return fs::write_private_json_atomic(paths.accounts_file, copy);
}

}  // namespace

// Recursive because update() holds the lock while load() takes it again on the same thread. The
// lock lasts as long as the returned object, so a caller must keep that in a variable.
std::unique_lock<std::recursive_mutex> lock_accounts() {
    static std::recursive_mutex mutex;
    return std::unique_lock(mutex);
}

// Returns the document with live tokens in it. Accounts without a text id are left as stored, and
// a document without an accounts array is returned untouched.
Json load(const paths::AppPaths& paths) {
    auto guard = lock_accounts();
    Json document = fs::read_json(paths.accounts_file, empty_document());
    Json* list = accounts_array(document);
    if (!list) return document;
    for (auto& account : *list) {
        if (!account.is_object()) continue;
        const auto* id = string_id(account);
        if (!id) continue;
        auto secure = account.find("secureTokens");
        if (secure != account.end() && secure->is_boolean() && secure->get<bool>()) restore_tokens(account, *id);
    }
    for (auto& account : *list) {
        if (!account.is_object() || !is_type(account, "OFFLINE")) continue;
        // The id is copied because the pointer leads into the account that the call modifies.
        if (const auto* id = string_id(account)) restore_offline_skin(paths, account, std::string(*id));
    }
    return document;
}

Result<void> save(const paths::AppPaths& paths, const Json& document) {
    auto guard = lock_accounts();
    return save_locked(paths, document);
}

// `change` sees the restored tokens and skin URLs. If it fails, nothing is saved. Otherwise each
// Microsoft account's restored tokens are written to the keyring again, even if `change` did not
// touch them.
Result<void> update(const paths::AppPaths& paths, const std::function<Result<void>(Json& document)>& change) {
    auto guard = lock_accounts();
    Json document = load(paths);
    SKERRY_CHECK(change(document));
    return save_locked(paths, document);
}

// The pointer leads into `document` and must not be used after accounts are added or removed. With
// duplicate ids the first one is returned.
Json* find_account(Json& document, const std::string& account_id) {
    Json* list = accounts_array(document);
    if (!list) return nullptr;
    for (auto& account : *list) {
        if (!account.is_object()) continue;
        const auto* id = string_id(account);
        if (id && *id == account_id) return &account;
    }
    return nullptr;
}

}  // namespace skerryclient_lib::accounts
