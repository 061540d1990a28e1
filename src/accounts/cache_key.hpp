#pragma once
// The secure cache key handed to the game: 64 hex digits kept in the keychain, or in a user-only
// file under the cache folder where the keychain cannot hold it.
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace skerryclient_lib::accounts {

// SHA-256 (lower-case hex) of two fresh random UUIDs joined by ":".
std::string new_cache_key();

// The stored key, or a new one stored for next time.
Result<std::string> secure_cache_key(const std::filesystem::path& cache_dir);

// The key the keychain holds now, when it is a well-formed one. Only reads: it never creates,
// replaces or deletes a key, so it may run before anything has decided to launch.
std::optional<std::string> keychain_cache_key();

}  // namespace skerryclient_lib::accounts
