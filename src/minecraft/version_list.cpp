/*
 * Fetches the version manifest over HTTP and lists the versions found on disk. The listing walks
 * versions/ and takes the folders as the truth; the manifest only adds a type and release time to
 * rows whose id it knows. A failed fetch therefore costs those details, not the rows.
 */
#include "minecraft/version_list.hpp"

#include <sys/stat.h>

#include "base/http.hpp"
#include "base/text.hpp"
#include "config/endpoints.hpp"
#include "core/sort_orders.hpp"
#include "minecraft/download.hpp"
#include "transfer/api_request.hpp"

namespace skerryclient_lib::models {

// release_time is written as null when unknown, so the key is present in each row.
OrderedJson InstalledVersion::to_json() const {
    OrderedJson out = OrderedJson::object();
    out["id"] = id;
    out["type"] = type;
    out["releaseTime"] = release_time ? OrderedJson(*release_time) : OrderedJson(nullptr);
    out["installed"] = installed;
    return out;
}

}  // namespace skerryclient_lib::models

namespace skerryclient_lib::minecraft {

namespace {

// stat follows symbolic links, so a link to a regular file counts; a path that cannot be examined
// gives false.
bool regular_file_at(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

Result<Json> version_manifest() {
    http::ClientOptions options;
    options.total_timeout = std::chrono::seconds(45);
    http::Client client(options);
    http::Request request;
    request.url = endpoints::url("gameMeta", "/mc/game/version_manifest_v2.json");
    SKERRY_TRY(response, api_request::send(client, request));
    if (response.status >= 400) return fail(status_error(response.status, request.url));
    return parse_json(response.body);
}

std::vector<models::InstalledVersion> installed_versions(const std::filesystem::path& game_dir,
                                                         const Json& manifest) {
    std::vector<models::InstalledVersion> rows;
    std::error_code ec;
    std::filesystem::directory_iterator it(game_dir / "versions", ec);
    if (ec) return rows;
    // Points into the caller's manifest. It stays null when "versions" is missing or not an array,
    // and rows then keep type "release" and no release time.
    const Json* entries = nullptr;
    if (manifest.is_object()) {
        auto v = manifest.find("versions");
        if (v != manifest.end() && v->is_array()) entries = &*v;
    }
    // An error while stepping ends the walk and keeps the rows gathered so far.
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        // The jar is looked up by the folder's raw bytes; only the id is converted to UTF-8, so a
        // name in another encoding is still found on disk.
        const std::string name = it->path().filename().native();
        if (!regular_file_at(it->path() / (name + ".jar"))) continue;
        models::InstalledVersion row;
        row.id = text::from_utf8_lossy(name);
        if (entries) {
            // The first entry with this id decides, even if it lacks a usable type or time.
            for (const auto& e : *entries) {
                if (!e.is_object()) continue;
                auto id = e.find("id");
                if (id == e.end() || !id->is_string() || id->get_ref<const std::string&>() != row.id)
                    continue;
                if (auto t = e.find("type"); t != e.end() && t->is_string()) row.type = t->get<std::string>();
                if (auto r = e.find("releaseTime"); r != e.end() && r->is_string())
                    row.release_time = r->get<std::string>();
                break;
            }
        }
        rows.push_back(std::move(row));
    }
    sort_orders::stable_sort_by_key(
        rows,
        [](const models::InstalledVersion& r) {
            return sort_orders::InstalledVersionKey{r.release_time, r.id};
        },
        sort_orders::compare_installed_versions);
    return rows;
}

std::vector<models::InstalledVersion> installed_versions(const std::filesystem::path& game_dir) {
    auto manifest = version_manifest();
    return installed_versions(game_dir, manifest ? *manifest : Json{{"versions", Json::array()}});
}

}  // namespace skerryclient_lib::minecraft
