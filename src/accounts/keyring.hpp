#pragma once
// Where a Microsoft account's tokens live in the system keychain, and their removal.
#include <string>
#include <vector>

#include "core/paths.hpp"
#include "platform/credential_store.hpp"

namespace skerryclient_lib::accounts {

inline constexpr const char* kKeyringService = "SkerryClient";
// The naming of earlier versions: still read and deleted, never written.
inline constexpr const char* kLegacyKeyringService = "SkerryClient/Microsoft";

// The account's entries, current naming first; a naming the keychain refuses is left out.
std::vector<credential_store::Entry> keyring_entries(const std::string& account_id);

// Deletes the account's items under both namings; a missing item or a refusal is ignored.
void delete_keyring_entries(const std::string& account_id);

// Deletes the keychain items of every Microsoft account in the accounts file. Reports nothing:
// a missing or malformed file deletes nothing.
void clear_secure_tokens(const paths::AppPaths& paths);

}  // namespace skerryclient_lib::accounts
