#pragma once
// The accounts document "accounts.json": every account, Microsoft and offline, as one JSON value
// that passes unknown keys through. Microsoft tokens live in the system keychain (the file keeps
// only "secureTokens": true); offline skins live in their PNG files. Both come back on load.
//
// Every writer in the process goes through this header, so a rotated refresh token is never lost
// to a race: a change that reads the document and writes it back runs inside update(), which holds
// the accounts lock from the load to the end of the save.
//
//     auto saved = accounts::update(paths, [&](Json& document) -> Result<void> {
//         ...change document...            // return an error to write nothing
//         return {};
//     });
#include <functional>
#include <mutex>
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"
#include "core/paths.hpp"

namespace skerryclient_lib::accounts {

// Held by load(), save() and update(); callers that must keep several steps together may hold it
// too (it is recursive).
std::unique_lock<std::recursive_mutex> lock_accounts();

// Never fails: a missing, unreadable or malformed file gives {"accounts": []}.
Json load(const paths::AppPaths& paths);

// Writes a copy of `document` (the caller's value is not changed): Microsoft tokens go to the
// keychain, offline skin images stay in their files, removed accounts' keychain items, skin files
// and skin-library entries are deleted. The file and its side files are user-only.
Result<void> save(const paths::AppPaths& paths, const Json& document);

// load, change, save under the lock. `change` returning an error writes nothing and is returned.
Result<void> update(const paths::AppPaths& paths, const std::function<Result<void>(Json& document)>& change);

// The first object of "accounts" whose "id" is this text, or nullptr.
Json* find_account(Json& document, const std::string& account_id);

}  // namespace skerryclient_lib::accounts
