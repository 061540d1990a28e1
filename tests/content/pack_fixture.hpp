/*
 * Turns bytes held in a test into Modrinth packs that the install command can fetch. The usual
 * path is index_file for the files, index_of for the index, pack for the archive and publish_pack
 * to offer it; pack_args then supplies the command's arguments, and managed reads back the
 * profile's managed-mods record. Serving and publishing add to the `modrinth` fake, so their
 * effects last across calls, while index_of and pack are static and depend on their arguments
 * alone.
 */
#pragma once
// Modrinth packs built in the test: index entries served on the CDN fake, the archive around
// them, and pack projects whose releases carry them.
#include <set>
#include <string>
#include <vector>

#include "base/digest.hpp"
#include "content_fixture.hpp"
#include "support/zip_writer.hpp"

namespace content_test {

class PackTest : public ContentTest {
  protected:
    // An index entry for bytes served on the CDN fake.
    Json index_file(const std::string& path, const std::string& bytes) {
        namespace digest = skerryclient_lib::digest;
        // The running number keeps addresses apart when two entries share a file name: a first
        // call for `mods/cozy-core.jar` serves `/data/files/1/cozy-core.jar`, and a second call
        // for the same name gets `/data/files/2/`.
        const std::string url = modrinth.serve_cdn(
            "/data/files/" + std::to_string(++served_) + "/" + stdfs::path(path).filename().string(), bytes);
        // Hashes and size come from the very bytes served, so the entry agrees with its download.
        // A test that wants a mismatch has to alter the returned Json.
        return Json{{"path", path},
                    {"hashes", {{"sha1", digest::sha1_hex(bytes)}, {"sha512", digest::sha512_hex(bytes)}}},
                    {"downloads", {url}},
                    {"fileSize", bytes.size()},
                    {"env", {{"client", "required"}, {"server", "required"}}}};
    }
    // `items` is taken by value, so putting the index in front leaves the caller's list unchanged.
    static std::string pack(const Json& index, std::vector<skerry_test::ZipItem> items = {}) {
        items.insert(items.begin(), skerry_test::ZipItem{"modrinth.index.json", index.dump()});
        return skerry_test::make_zip(items);
    }
    // Passing `deps` replaces the whole default, so a test that changes the Minecraft version must
    // name the loader again.
    static Json index_of(Json files, Json deps = {{"minecraft", "1.21.1"}, {"fabric-loader", "0.16.10"}}) {
        return Json{{"formatVersion", 1}, {"game", "minecraft"}, {"versionId", "1.0.0"},
                    {"name", "Cozy"},     {"files", files},      {"dependencies", deps}};
    }
    // A release `release_id` of the pack project `slug` (id `project_id`) carrying `bytes`; it
    // becomes the project's newest.
    void publish_pack(const std::string& slug, const std::string& project_id, const std::string& release_id,
                      const std::string& bytes, const std::string& title = "",
                      const Json& game_versions = Json::array({"1.21.1"})) {
        // insert reports true for a new slug only, so later calls add just a release; their
        // `title` has no effect.
        if (projects_.insert(slug).second)
            modrinth.add_project(
                Json{{"id", project_id}, {"slug", slug}, {"title", title.empty() ? slug : title}});
        modrinth.add_release(project_id,
                             Json{{"id", release_id},
                                  {"version_number", "1.0." + release_id},
                                  {"game_versions", game_versions},
                                  {"loaders", {"fabric"}}},
                             slug + ".mrpack", bytes);
    }
    // A release of `project_id` for Minecraft 1.21.1 on Fabric, needing the projects in `needs`;
    // it becomes the project's newest.
    Json add_fabric_release(const std::string& project_id, const std::string& id, const std::string& number,
                            const std::string& filename, const std::string& bytes,
                            const std::vector<std::string>& needs = {}) {
        // Starts as an array so that a release with no needs carries `[]` and not null.
        Json deps = Json::array();
        // The null version_id names a project without pinning one of its releases.
        for (const auto& need : needs)
            deps.push_back({{"dependency_type", "required"}, {"project_id", need}, {"version_id", nullptr}});
        return modrinth.add_release(project_id,
                                    Json{{"id", id},
                                         {"project_id", project_id},
                                         {"version_number", number},
                                         {"game_versions", {"1.21.1"}},
                                         {"loaders", {"fabric"}},
                                         {"dependencies", deps}},
                                    filename, bytes);
    }
    // The Fabric API project with its release 0.116.9 for 1.21.1.
    void add_fabric_api() {
        modrinth.add_project(Json{{"id", "P7dR8mSH"}, {"slug", "fabric-api"}, {"title", "Fabric API"}});
        add_fabric_release("P7dR8mSH", "FAPI1", "0.116.9+1.21.1", "fabric-api-0.116.9+1.21.1.jar",
                           "fabric api jar");
    }
    Json pack_args(const std::string& slug, const std::string& profile, Json extra = Json::object()) const {
        Json args = install_args(slug, "modpack", {{"modLoader", "fabric"}, {"profileId", profile}});
        // Assigned after the defaults, so a key in `extra` wins over the same key set above.
        for (auto& [k, v] : extra.items()) args[k] = v;
        return args;
    }
    Json managed(const std::string& profile = "p1") const {
        return Json(skerryclient_lib::fs::read_json(game_dir(profile) / ".skerryclient-managed-mods.json",
                                                    std::vector<Json>{}));
    }

  private:
    // Incremented before use, so numbering starts at 1.
    int served_ = 0;
    // Slugs whose project publish_pack has already added.
    std::set<std::string> projects_;
};

}  // namespace content_test
