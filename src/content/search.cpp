#include <algorithm>

#include "content/catalog.hpp"
#include "content/client.hpp"

namespace skerryclient_lib::content {

namespace {

std::string sort_index(std::string_view sort_by) {
    if (sort_by == "relevance") return "relevance";
    if (sort_by == "newest" || sort_by == "published") return "newest";
    if (sort_by == "updated") return "updated";
    if (sort_by == "follows") return "follows";
    return "downloads";
}

bool lists_text(const Json& hit, std::string_view key, std::string_view wanted) {
    const Json list = value_or(hit, key, nullptr);
    if (!list.is_array()) return false;
    return std::any_of(list.begin(), list.end(),
                       [&](const Json& e) { return e.is_string() && e.get_ref<const std::string&>() == wanted; });
}

}  // namespace

std::string search_path(const SearchQuery& q) {
    std::vector<std::string> facets;
    const std::string& type = q.content_type;
    if (type == "shader" || type == "resourcepack" || type == "modpack") {
        facets.push_back("project_type:" + type);
    } else if (type == "datapack") {
        facets.push_back("all_project_types:datapack");
    } else {
        facets.push_back("project_type:mod");
    }
    if (is_filter(q.minecraft_version)) facets.push_back("versions:" + q.minecraft_version);
    if ((type == "mod" || type == "modpack") && q.loader && is_filter(*q.loader)) facets.push_back("categories:" + *q.loader);

    std::string facets_text = "[";
    for (std::size_t i = 0; i < facets.size(); ++i) {
        if (i) facets_text += ",";
        facets_text += json_string_array(facets[i]);
    }
    facets_text += "]";

    const std::uint64_t limit = std::clamp<std::uint64_t>(q.limit, 1, 100);
    return "/v2/search?query=" + form_encode(q.query) + "&facets=" + form_encode(facets_text) +
           "&index=" + sort_index(q.sort_by) + "&limit=" + std::to_string(limit) + "&offset=" + std::to_string(q.offset);
}

Json search_hit(const Json& hit, const SearchQuery& q) {
    Json out = Json::object();
    out["provider"] = "modrinth";
    if (hit.is_object() && !hit.contains("project_id")) {
        out["project_id"] = value_or(hit, "projectId", nullptr);
    } else {
        out["project_id"] = value_or(hit, "project_id", nullptr);
    }
    out["slug"] = value_or(hit, "slug", nullptr);
    out["title"] = value_or(hit, "title", nullptr);
    out["description"] = value_or(hit, "description", nullptr);
    out["author"] = value_or(hit, "author", nullptr);
    out["icon_url"] = value_or(hit, "icon_url", nullptr);
    out["downloads"] = value_or(hit, "downloads", 0);
    out["follows"] = value_or(hit, "follows", 0);
    out["project_type"] = value_or(hit, "project_type", nullptr);
    const Json versions = value_or(hit, "versions", nullptr);
    out["versions"] = versions.is_array() ? versions : Json::array();
    const Json categories = value_or(hit, "categories", nullptr);
    out["categories"] = categories.is_array() ? categories : Json::array();
    Json loaders = Json::array();
    for (const Json& c : out["categories"]) {
        if (!c.is_string()) continue;
        const auto& name = c.get_ref<const std::string&>();
        if (name == "fabric" || name == "forge" || name == "neoforge" || name == "quilt") loaders.push_back(name);
    }
    out["loaders"] = loaders;

    const bool version_ok = q.minecraft_version.empty() || q.minecraft_version == "all" ||
                            lists_text(hit, "versions", q.minecraft_version);
    const bool loader_ok = !q.loader || q.loader->empty() || *q.loader == "all" || lists_text(hit, "categories", *q.loader);
    out["is_compatible"] = version_ok && loader_ok;
    return out;
}

Result<Json> search_modrinth(const SearchQuery& q) {
    SKERRY_TRY(client, make_client());
    SKERRY_TRY(reply, get_json(client, api_url(search_path(q))));
    std::vector<Json> hits;
    if (reply.is_object()) {
        auto it = reply.find("hits");
        if (it != reply.end() && it->is_array()) hits.assign(it->begin(), it->end());
    }
    if (q.sort_order == "asc") std::reverse(hits.begin(), hits.end());
    Json out = Json::array();
    for (const Json& hit : hits) out.push_back(search_hit(hit, q));
    return out;
}

}  // namespace skerryclient_lib::content
