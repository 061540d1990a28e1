#pragma once
// A loopback fake of the Modrinth API, its CDN and the Fabric Maven, answering the real paths
// with real-shaped documents:
//
//     skerry_test::ModrinthFake modrinth;
//     skerry_test::EndpointsOverride endpoints(modrinth.roles());
//     modrinth.add_project(project);                   // GET /v2/project/{id} and /{slug}
//     modrinth.add_version(version, jar_bytes);        // listed under /v2/project/{ref}/version,
//                                                      // GET /v2/version/{id}, file on the CDN
//
// add_version sets the chosen file's "hashes" and "size" from the bytes it serves, so documents
// taken from the real service stay consistent with the fake's files. Version lists honour the
// "loaders" and "game_versions" query values and keep the order of add_version calls.
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "fakes/fake_server.hpp"

namespace skerry_test {

class ModrinthFake {
  public:
    ModrinthFake();
    ~ModrinthFake();

    FakeServer api;
    FakeServer cdn;
    FakeServer maven;

    // "modrinthApi", "modrinthCdn", "fabricMaven" -> the fakes' base URLs.
    std::map<std::string, std::string> roles() const;

    void add_project(const skerryclient_lib::Json& project);
    // Serves `bytes` as the version's primary (else first) file and lists the version. Returns the
    // version as served.
    skerryclient_lib::Json add_version(skerryclient_lib::Json version, const std::string& bytes,
                                       bool fix_hashes = true);
    // Serves a Fabric API jar at its Fabric Maven path.
    void add_maven_file(const std::string& filename, const std::string& bytes);
    // The CDN path (as requested, without scheme and host) of a document URL.
    static std::string path_of(const std::string& url);

    // The next `times` requests to `path` (any of the three fakes) answer 429 with this
    // Retry-After value.
    void rate_limit(const std::string& path, int times, const std::string& retry_after);
    // Every answer waits this long first.
    void set_delay(std::chrono::milliseconds delay);

    // Requests over all three fakes.
    std::size_t request_count() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

// A small ZIP archive holding the given members (name -> bytes).
std::string make_zip(const std::map<std::string, std::string>& members);
// A Fabric mod jar: fabric.mod.json with the id, version and relations given (each a JSON object
// or null), plus one class file.
std::string fabric_jar(const std::string& id, const skerryclient_lib::Json& version,
                       const skerryclient_lib::Json& depends = nullptr,
                       const skerryclient_lib::Json& breaks = nullptr,
                       const skerryclient_lib::Json& conflicts = nullptr);

// A release document in the service's shape for project `project_id`, one primary jar at
// https://cdn.modrinth.com/data/{project_id}/versions/{id}/{filename}.
skerryclient_lib::Json modrinth_version(const std::string& id, const std::string& project_id,
                                        const std::string& version_number, const std::string& filename,
                                        const std::string& game_version, const std::string& loader,
                                        skerryclient_lib::Json dependencies = skerryclient_lib::Json::array(),
                                        const std::string& version_type = "release");
// A project document: id, slug, title, icon_url.
skerryclient_lib::Json modrinth_project(const std::string& id, const std::string& slug,
                                        const std::string& title);

}  // namespace skerry_test
