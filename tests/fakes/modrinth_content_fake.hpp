#pragma once
// A loopback Modrinth for the content commands: the API (projects, release lists filtered like the real service, single
// releases, search) on one HTTPS fake and release files on a second one standing in for the CDN.
// Release file URLs name the real CDN host, as the service's answers do; the endpoints table
// redirects them to the CDN fake.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "fakes/fake_server.hpp"

namespace skerry_test {

class ModrinthContentFake {
public:
    ModrinthContentFake();

    FakeServer& api() { return api_; }
    FakeServer& cdn() { return cdn_; }
    // The roles to hand to EndpointsOverride.
    std::map<std::string, std::string> roles() const;

    // Serves the project under its "id" and its "slug".
    void add_project(const skerryclient_lib::Json& project);
    // Adds a release (newest first: later additions come before earlier ones in the list) whose
    // one primary file holds `bytes`; fills "files" (hashes, size, url, filename) unless the
    // release already has them. Answers the stored release.
    skerryclient_lib::Json add_release(const std::string& project, skerryclient_lib::Json release,
                                       const std::string& filename, const std::string& bytes);
    // Replaces a stored release by id (e.g. to spoil a digest).
    void replace_release(const std::string& project, const skerryclient_lib::Json& release);
    // Serves `bytes` at `path` on the CDN and answers the address a document would name.
    std::string serve_cdn(const std::string& path, std::string bytes);
    void set_search_reply(skerryclient_lib::Json reply);


private:
    void publish_versions(const std::string& project);

    FakeServer api_;
    FakeServer cdn_;
    std::mutex mutex_;
    std::map<std::string, std::vector<skerryclient_lib::Json>> releases_;  // by id and slug
    std::map<std::string, std::vector<std::string>> aliases_;               // project key -> keys sharing it
};

}  // namespace skerry_test
