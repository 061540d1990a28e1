#pragma once
// The secure cache key handed to the game: 64 hex digits kept in the keychain, or in a user-only
// file under the cache folder where the keychain cannot hold it.
#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace skerryclient_lib::accounts {

// SHA-256 (lower-case hex) of two fresh random UUIDs joined by ":".
std::string new_cache_key();

// The stored key, or a new one stored for next time.
Result<std::string> secure_cache_key(const std::filesystem::path& cache_dir);

}  // namespace skerryclient_lib::accounts
