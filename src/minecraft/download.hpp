#pragma once
// The one verified download of a game file: skip it when it is already correct, otherwise stream
// it to a private ".skerryclient.part" file while hashing, and rename it into place only after its
// size and digest matched. A crash leaves the old file or nothing under the final name.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/http.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::minecraft {

namespace stdfs = std::filesystem;

// `expected_sha1` may be empty (not compared), `expected_size` 0 (not compared). URLs named in
// documents are redirected through the endpoints table.
Result<void> ensure_download_url(http::Client& client, std::string_view url, std::string_view expected_sha1,
                                 std::uint64_t expected_size, const stdfs::path& destination);

// The destination with its extension replaced by "{unique}.skerryclient.part", in the same folder;
// no two calls in this process get the same name.
stdfs::path unique_part_path(const stdfs::path& destination);

// The error for a response with a status of 400 or more.
Error status_error(long status, std::string_view url);

}  // namespace skerryclient_lib::minecraft
