#include "content/client.hpp"
#include "content/installed.hpp"
#include "content/manage.hpp"
#include "content/record.hpp"
#include "core/profiles.hpp"

namespace skerryclient_lib::content {

Result<Json> updates(const paths::AppPaths& paths, std::string_view profile_id, std::string_view kind,
                     const std::optional<std::string>& world) {
    SKERRY_TRY(profile, profiles::get(paths, profile_id));
    if (!profile) return fail("Profile not found");
    const bool loader_filter = kind == "mod" || kind == "modpack";
    Json out = Json::array();
    for (const Json& item : recorded_items(game_directory(paths, profile_id), kind, world)) {
        Json element = item;
        element["update_available"] = false;
        if (string_at(item, "provider") == "modrinth") {
            auto identifier = string_at(item, "project_id");
            if (!identifier) identifier = string_at(item, "slug");
            // A record is a file on disk; its id must still pass the identifier rule before it forms a URL.
            if (identifier && project_identifier(*identifier, "")) {
                std::optional<std::string> loader;
                if (loader_filter) loader = profile->mod_loader;
                auto releases = fetch_project_versions(*identifier, profile->version, loader);
                const auto installed_id = string_at(item, "version_id");
                if (releases && installed_id) {
                    std::vector<const Json*> full;
                    for (const Json& r : *releases)
                        if (is_full_release(r)) full.push_back(&r);
                    for (std::size_t p = 0; p < full.size(); ++p) {
                        if (string_at(*full[p], "id") != installed_id) continue;
                        element["latest_version"] = value_or(*full.front(), "version_number", nullptr);
                        element["latest_version_id"] = value_or(*full.front(), "id", nullptr);
                        element["update_available"] = p > 0;
                        break;
                    }
                }
            }
        }
        out.push_back(std::move(element));
    }
    return Json{{"items", out}};
}

}  // namespace skerryclient_lib::content
