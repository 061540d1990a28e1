/*
 * Keeps release lists in memory and answers Modrinth API and CDN requests from two fake servers.
 * Each list is stored once per key a project answers to, and aliases_ ties those keys together so
 * that a change made through one reaches the others. Adding the project before its releases
 * matters, because a release added under an unknown key is filed under that key alone. mutex_
 * guards both maps against the request handlers.
 */
#include "fakes/modrinth_content_fake.hpp"

#include <algorithm>

#include "base/digest.hpp"
#include "base/http.hpp"

namespace skerry_test {

using skerryclient_lib::Json;

namespace {

// One shared value is enough: a release for 1.20 and 1.21 matches a wanted list of 1.21 and 1.22.
// An empty wanted list matches nothing.
bool intersects(const Json& release, const char* key, const Json& wanted) {
    if (!release.contains(key) || !release[key].is_array()) return false;
    for (const auto& w : wanted)
        for (const auto& have : release[key])
            if (have == w) return true;
    return false;
}

}  // namespace

// Gives search a valid empty result until a test sets its own.
ModrinthContentFake::ModrinthContentFake() { set_search_reply(Json{{"hits", Json::array()}}); }

std::map<std::string, std::string> ModrinthContentFake::roles() const {
    return {{"modrinthApi", api_.base_url()}, {"modrinthCdn", cdn_.base_url()}};
}

void ModrinthContentFake::add_project(const Json& project) {
    std::vector<std::string> keys;
    for (const char* key : {"id", "slug"})
        if (project.contains(key) && project[key].is_string()) keys.push_back(project[key]);
    std::lock_guard lock(mutex_);
    for (const auto& k : keys) {
        api_.serve_json("/v2/project/" + k, project);
        aliases_[k] = keys;
        // Creates an empty list if there is none; a list already stored under this key is kept.
        releases_[k];
    }
    for (const auto& k : keys) publish_versions(k);
}

std::string ModrinthContentFake::serve_cdn(const std::string& path, std::string bytes) {
    cdn_.serve_text(path, std::move(bytes), "application/octet-stream");
    return "https://cdn.modrinth.com" + path;
}

Json ModrinthContentFake::add_release(const std::string& project, Json release, const std::string& filename,
                               const std::string& bytes) {
    namespace digest = skerryclient_lib::digest;
    // A release that brings its own "files" is stored untouched, and then `bytes` is not served.
    if (!release.contains("files")) {
        const std::string id = release.value("id", "v");
        const std::string path = "/data/" + project + "/versions/" + id + "/" + skerryclient_lib::http::percent_encode(filename);
        release["files"] = Json::array({Json{{"filename", filename},
                                             {"primary", true},
                                             {"size", bytes.size()},
                                             {"url", serve_cdn(path, bytes)},
                                             {"hashes", {{"sha1", digest::sha1_hex(bytes)}, {"sha512", digest::sha512_hex(bytes)}}}}});
    }
    if (release.contains("id") && release["id"].is_string()) api_.serve_json("/v2/version/" + release["id"].get<std::string>(), release);
    std::lock_guard lock(mutex_);
    auto keys = aliases_.count(project) ? aliases_[project] : std::vector<std::string>{project};
    for (const auto& k : keys) {
        auto& list = releases_[k];
        list.insert(list.begin(), release);
    }
    for (const auto& k : keys) publish_versions(k);
    return release;
}

// The CDN keeps serving the old bytes; only the metadata changes. An id not in the list adds
// nothing to it, yet its single-release route is still served.
void ModrinthContentFake::replace_release(const std::string& project, const Json& release) {
    std::lock_guard lock(mutex_);
    auto keys = aliases_.count(project) ? aliases_[project] : std::vector<std::string>{project};
    for (const auto& k : keys) {
        for (auto& r : releases_[k])
            if (r.value("id", "") == release.value("id", "")) r = release;
        publish_versions(k);
    }
    if (release.contains("id")) api_.serve_json("/v2/version/" + release["id"].get<std::string>(), release);
}

// Callers hold mutex_. The handler takes it again at request time and reads the list then, so it
// sees later changes. A filter missing from the query lets every release through.
void ModrinthContentFake::publish_versions(const std::string& key) {
    api_.route("GET", "/v2/project/" + key + "/version", [this, key](const RecordedRequest& r) {
        auto pairs = skerryclient_lib::http::decode_query(r.query);
        Json out = Json::array();
        std::lock_guard lock(mutex_);
        for (const auto& release : releases_[key]) {
            if (pairs.count("game_versions") && !intersects(release, "game_versions", Json::parse(pairs["game_versions"]))) continue;
            if (pairs.count("loaders") && !intersects(release, "loaders", Json::parse(pairs["loaders"]))) continue;
            out.push_back(release);
        }
        return reply(200, out.dump(), "application/json");
    });
}

void ModrinthContentFake::set_search_reply(Json reply) { api_.serve_json("/v2/search", reply); }

}  // namespace skerry_test
