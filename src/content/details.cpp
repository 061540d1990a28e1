/*
 * Builds the details of one project from two API answers: the project itself and its releases
 * filtered by game version and loader. The fetching function passes both to parse_project, which
 * makes no requests and maps them to one flat object. The first failing step ends the call, so no
 * partial details come out.
 */
#include "content/catalog.hpp"
#include "content/client.hpp"

namespace skerryclient_lib::content {

Json parse_project(const Json& project, std::string_view content_type, const std::vector<Json>& releases) {
    Json out = Json::object();
    out["provider"] = "modrinth";
    out["project_id"] = value_or(project, "id", nullptr);
    out["slug"] = value_or(project, "slug", nullptr);
    out["title"] = value_or(project, "title", nullptr);
    out["description"] = value_or(project, "description", nullptr);
    out["body"] = value_or(project, "body", nullptr);
    out["author"] = value_or(project, "team", nullptr);
    out["icon_url"] = value_or(project, "icon_url", nullptr);
    out["downloads"] = value_or(project, "downloads", 0);
    out["follows"] = value_or(project, "followers", 0);
    out["project_type"] = value_or(project, "project_type", std::string(content_type));
    out["versions"] = value_or(project, "game_versions", Json::array());
    out["categories"] = value_or(project, "categories", Json::array());
    const Json loaders = value_or(project, "loaders", nullptr);
    out["loaders"] = loaders.is_array() ? loaders : Json::array();
    Json environment = Json::object();
    // Both sides hang on "client_side": without a text there the object stays empty, even when
    // "server_side" is present.
    if (auto client = string_at(project, "client_side")) {
        environment["client"] = *client;
        environment["server"] = string_at(project, "server_side").value_or("unknown");
    }
    out["environment"] = environment;
    out["gallery"] = value_or(project, "gallery", Json::array());
    out["links"] = value_or(project, "links", Json::object());
    out["license"] = value_or(project, "license", Json::object());
    out["date_modified"] = value_or(project, "date_modified", nullptr);

    // The first full release in the given order wins: a beta 1.3 followed by a release 1.2 gives
    // 1.2. With no full release the first entry is taken, and with no releases both version fields
    // are null.
    const Json* chosen = nullptr;
    for (const Json& release : releases) {
        if (is_full_release(release)) {
            chosen = &release;
            break;
        }
    }
    if (!chosen && !releases.empty()) chosen = &releases.front();
    out["latest_version"] = chosen ? value_or(*chosen, "version_number", nullptr) : Json(nullptr);
    out["latest_version_id"] = chosen ? value_or(*chosen, "id", nullptr) : Json(nullptr);
    // Means that at least one release passed the filters the caller applied to the list.
    out["is_compatible"] = !releases.empty();
    return out;
}

Result<Json> project_details(std::string_view project_id, std::string_view slug, std::string_view content_type,
                             std::string_view minecraft_version, const std::optional<std::string>& loader) {
    // Checked before any request is made; its limited character set lets it join the URL path
    // below without encoding.
    SKERRY_TRY(identifier, project_identifier(project_id, slug));
    SKERRY_TRY(client, make_client());
    SKERRY_TRY(project, get_json(client, api_url("/v2/project/" + identifier)));
    SKERRY_TRY(releases, fetch_project_versions(identifier, minecraft_version, loader));
    return parse_project(project, content_type, releases);
}

}  // namespace skerryclient_lib::content
