/*
 * Looks up the release that fits the project, game version and loader, then builds one display row
 * for each required dependency that names a project. Dependencies of dependencies are not
 * followed.
 */
#include "mods/mod_dependencies.hpp"

#include "mods/modrinth_client.hpp"

namespace skerryclient_lib::mods {

Result<Json> dependencies(std::string_view project, std::string_view minecraft_version,
                          std::string_view loader) {
    SKERRY_TRY(client, modrinth_client());
    SKERRY_TRY(release, select_modrinth_release(client, project, minecraft_version, loader));
    Json out = Json::array();
    if (!release.is_object()) return out;
    auto deps = release.find("dependencies");
    if (deps == release.end() || !deps->is_array()) return out;
    for (const Json& dep : *deps) {
        if (!dep.is_object()) continue;
        auto type = dep.find("dependency_type");
        if (type == dep.end() || *type != Json("required")) continue;
        auto pid = dep.find("project_id");
        // A dependency given without a project id, such as one with just a version id, gets no
        // row.
        if (pid == dep.end() || !pid->is_string()) continue;
        const std::string id = pid->get<std::string>();
        // One request per row, made in turn; a failed one fails the whole call, so no partial list
        // is returned.
        SKERRY_TRY(answer, fetch_project(client, id));
        Json row = Json::object();
        row["icon_url"] =
            answer.is_object() && answer.contains("icon_url") ? answer["icon_url"] : Json(nullptr);
        row["project_id"] = id;
        row["required"] = true;
        // The id stands in for a missing slug or title, so both members hold text.
        row["slug"] = answer.is_object() && answer.contains("slug") && answer["slug"].is_string()
                          ? answer["slug"]
                          : Json(id);
        row["title"] = answer.is_object() && answer.contains("title") && answer["title"].is_string()
                           ? answer["title"]
                           : Json(id);
        out.push_back(std::move(row));
    }
    return out;
}

}  // namespace skerryclient_lib::mods
