#pragma once
// Which files of an installed version are missing or damaged, as a report for the page.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace skerryclient_lib::minecraft {

struct IntegrityCounts {
    std::uint64_t total_files{0};
    std::uint64_t verified{0};
    std::uint64_t missing{0};
    std::uint64_t corrupted{0};
};

Json integrity_issue(const std::filesystem::path& path, std::string_view kind, std::optional<std::uint64_t> actual_size,
                     std::optional<std::uint64_t> expected_size);
Json integrity_report(std::string_view version_id, const IntegrityCounts& counts, Json issues);
// One file of the walk (its native path), judged with the file test's answer `passed`.
void check_installed_file(const std::string& path, std::uint64_t expected_size, bool passed, IntegrityCounts& counts,
                          Json& issues);
// One file of the walk, running the file test itself.
void check_installed_file(const std::filesystem::path& path, std::string_view expected_digest,
                          std::uint64_t expected_size, IntegrityCounts& counts, Json& issues);

// Never fails: every problem is an entry of "issues". Uses and refreshes the stamp file
// cache/verified-checksums-v1.json under the game directory.
Json verify_version(const std::filesystem::path& game_dir, std::string_view version_id);

std::filesystem::path verified_checksums_path(const std::filesystem::path& game_dir);

}  // namespace skerryclient_lib::minecraft
