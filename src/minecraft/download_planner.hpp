#pragma once
// How many bytes installing a version would still fetch, judged from file presence and sizes
// alone (no hashing), asking the server only for sizes that nothing else tells.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/http.hpp"
#include "base/result.hpp"
#include "minecraft/version_json.hpp"

namespace skerryclient_lib::minecraft {

// The bytes one download still costs at its destination.
Result<std::uint64_t> missing_download_bytes(http::Client& client, const DownloadFile& file,
                                             const std::filesystem::path& destination);

// Writes nothing and ignores pause and cancel.
Result<std::uint64_t> estimate_version_download_bytes(const std::filesystem::path& game_dir,
                                                      std::string_view version_id);

}  // namespace skerryclient_lib::minecraft
