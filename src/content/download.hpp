#pragma once
// One release file: which file of a release to take, its verified bytes, and the staged write
// that never leaves a half-written file under the final name.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/digest.hpp"
#include "base/http.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::content {

namespace stdfs = std::filesystem;

// Releases without a published size are held to this many bytes.
inline constexpr std::uint64_t kMaxReleaseFileBytes = 1ull << 30;

Result<Json> release_primary_file(const Json& release);

// The file's whole body, checked against its published SHA-512 (else SHA-1).
Result<std::string> download_release_file(const Json& file);

// Writes `bytes` to `destination` through "<name>.skerryclient.part", moving an existing file
// aside to "<name>.skerryclient.previous" until the new one is in place.
Result<void> write_content_file(const stdfs::path& destination, std::string_view bytes);

// Whether a download address may be fetched: https anywhere, http only to this machine.
bool is_allowed_download_url(std::string_view url);

// The expected digest of a "hashes" object: SHA-512 when it has a non-empty one, else SHA-1.
struct ExpectedDigest {
    digest::Algorithm algorithm;
    std::string hex;
};
std::optional<ExpectedDigest> expected_digest(const Json& hashes);
bool digest_matches(std::string_view computed, std::string_view expected);
// Whether a regular file (not a link) stands at `path` whose bytes have the expected digest.
bool file_has_digest(const stdfs::path& path, const ExpectedDigest& expected);

}  // namespace skerryclient_lib::content
