#include "content/catalog.hpp"
#include "content/client.hpp"

namespace skerryclient_lib::content {

Result<void> check_provider(std::string_view provider) {
    if (provider != "modrinth") return fail("Only the Modrinth catalog is supported");
    return {};
}

Result<Json> content_versions(std::string_view project_id, std::string_view slug, std::string_view minecraft_version,
                              const std::optional<std::string>& loader, std::optional<bool> include_prereleases) {
    SKERRY_TRY(identifier, project_identifier(project_id, slug));
    SKERRY_TRY(releases, fetch_project_versions(identifier, minecraft_version, loader));
    const bool prereleases = include_prereleases.value_or(false);
    Json out = Json::array();
    for (const Json& r : releases) {
        if (!prereleases && !is_full_release(r)) continue;
        out.push_back(Json{
            {"changelog", value_or(r, "changelog", nullptr)},
            {"date_modified", value_or(r, "date_modified", nullptr)},
            {"date_published", value_or(r, "date_published", nullptr)},
            {"dependencies", value_or(r, "dependencies", Json::array())},
            {"featured", value_or(r, "featured", false)},
            {"files", value_or(r, "files", Json::array())},
            {"game_versions", value_or(r, "game_versions", Json::array())},
            {"id", value_or(r, "id", nullptr)},
            {"loaders", value_or(r, "loaders", Json::array())},
            {"name", value_or(r, "name", nullptr)},
            {"version_number", value_or(r, "version_number", nullptr)},
            {"version_type", value_or(r, "version_type", "release")},
        });
    }
    return out;
}

Result<Json> check_compatibility(std::string_view provider, std::string_view project_id, std::string_view slug,
                                 std::string_view minecraft_version, const std::optional<std::string>& loader) {
    SKERRY_CHECK(check_provider(provider));
    SKERRY_TRY(identifier, project_identifier(project_id, slug));
    SKERRY_TRY(releases, fetch_project_versions(identifier, minecraft_version, loader));
    const bool compatible = !releases.empty();
    return Json{{"compatible", compatible},
                {"matching_versions", releases.size()},
                {"provider", "modrinth"},
                {"reason", compatible ? Json(nullptr) : Json("No compatible release was found")}};
}

Result<Json> list_modpack_versions(std::string_view provider, std::string_view project_id, std::string_view slug,
                                   const std::optional<std::string>& minecraft_version,
                                   const std::optional<std::string>& loader) {
    SKERRY_CHECK(check_provider(provider));
    SKERRY_TRY(identifier, project_identifier(project_id, slug));
    SKERRY_TRY(releases, fetch_project_versions(identifier, minecraft_version.value_or(""), loader));
    Json out = Json::array();
    for (const Json& r : releases) {
        out.push_back(Json{
            {"date_published", value_or(r, "date_published", nullptr)},
            {"game_versions", value_or(r, "game_versions", Json::array())},
            {"loaders", value_or(r, "loaders", Json::array())},
            {"name", value_or(r, "name", nullptr)},
            {"release_type", value_or(r, "version_type", "release")},
            {"version_id", value_or(r, "id", nullptr)},
            {"version_number", value_or(r, "version_number", nullptr)},
        });
    }
    return out;
}

}  // namespace skerryclient_lib::content
