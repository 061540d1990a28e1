#pragma once
// Read-only look-ups of the Modrinth catalogue: project details, search, release lists and the
// compatibility answer. Nothing is written and nothing is kept between calls.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::content {

// The details record of a project, with the first full release of `releases` as its latest.
Json parse_project(const Json& project, std::string_view content_type, const std::vector<Json>& releases);

Result<Json> project_details(std::string_view project_id, std::string_view slug, std::string_view content_type,
                             std::string_view minecraft_version, const std::optional<std::string>& loader);

struct SearchQuery {
    std::string query{};
    std::string content_type{};
    std::string minecraft_version{};
    std::optional<std::string> loader{};
    std::string sort_by = "downloads";
    std::string sort_order = "desc";
    std::uint64_t limit = 20;
    std::uint64_t offset = 0;
};

// The "/v2/search?..." path and query that `search_modrinth` sends.
std::string search_path(const SearchQuery& query);
// One hit reshaped, with its compatibility for the query's version and loader.
Json search_hit(const Json& hit, const SearchQuery& query);
Result<Json> search_modrinth(const SearchQuery& query);

Result<Json> content_versions(std::string_view project_id, std::string_view slug, std::string_view minecraft_version,
                              const std::optional<std::string>& loader, std::optional<bool> include_prereleases);
Result<Json> check_compatibility(std::string_view provider, std::string_view project_id, std::string_view slug,
                                 std::string_view minecraft_version, const std::optional<std::string>& loader);
Result<Json> list_modpack_versions(std::string_view provider, std::string_view project_id, std::string_view slug,
                                   const std::optional<std::string>& minecraft_version,
                                   const std::optional<std::string>& loader);

// Fails with "Only the Modrinth catalog is supported" for any provider but "modrinth".
Result<void> check_provider(std::string_view provider);

}  // namespace skerryclient_lib::content
