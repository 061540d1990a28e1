/*
 * Serves Modrinth projects, versions and files, plus Fabric API jars from a Maven path, and builds
 * the jars and JSON documents that tests feed into it. Data added by a test goes into a shared
 * State or is captured by a route handler, and each handler is wrapped so that the delay and rate
 * limits apply before it answers. A typical test builds a jar, describes it with a version
 * document and passes both to add_version, which makes hashes, size and served bytes agree.
 */
#include "fakes/modrinth_fake.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <thread>

#include "base/digest.hpp"
#include "base/http.hpp"

namespace skerry_test {

using skerryclient_lib::Json;

namespace {

// Every wanted value must be present, so a version listing only "fabric" fails a query for
// "fabric" and "quilt". A wanted value that is not an array means no filter and matches
// everything.
bool lists(const Json& version, const char* key, const Json& wanted) {
    if (!wanted.is_array()) return true;
    if (!version.contains(key) || !version[key].is_array()) return false;
    for (const Json& w : wanted) {
        bool found = false;
        for (const Json& v : version[key]) found = found || v == w;
        if (!found) return false;
    }
    return true;
}

}  // namespace

// Handlers hold this through a shared_ptr, so it lives as long as any of them. The mutex guards
// the three maps; delay_ms is atomic so that it can be read without the lock.
struct ModrinthFake::State {
    std::mutex mutex;
    std::map<std::string, Json> projects;                       // by id
    std::map<std::string, std::vector<Json>> versions;          // by project id, in order
    std::map<std::string, std::pair<int, std::string>> limits;  // path -> (times, retry-after)
    std::atomic<int> delay_ms{0};
};

namespace {

// The caller must hold the state's mutex. Returns a copy, which stays valid after the lock is
// released.
Json project_or_null(ModrinthFake::State& state, const std::string& ref) {
    for (auto& [id, p] : state.projects)
        if (id == ref || (p.contains("slug") && p["slug"] == ref)) return p;
    return nullptr;
}

}  // namespace

ModrinthFake::ModrinthFake() : state_(std::make_shared<State>()) {}
ModrinthFake::~ModrinthFake() = default;

std::map<std::string, std::string> ModrinthFake::roles() const {
    return {
        {"modrinthApi", api.base_url()}, {"modrinthCdn", cdn.base_url()}, {"fabricMaven", maven.base_url()}};
}

std::string ModrinthFake::path_of(const std::string& url) {
    const auto scheme = url.find("://");
    const auto slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    return slash == std::string::npos ? "/" : url.substr(slash);
}

namespace {

// Wraps a handler with the fake's delay and rate limits.
Handler guarded(std::shared_ptr<ModrinthFake::State> state, std::string path, Handler inner) {
    return [state, path = std::move(path), inner = std::move(inner)](const RecordedRequest& r) {
        // Sleeps before taking the lock, so one delayed request does not hold up the others.
        if (const int ms = state->delay_ms.load(); ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        {
            // The lock must end with this block: inner handlers lock the same non-recursive mutex
            // and would otherwise deadlock.
            std::lock_guard guard(state->mutex);
            auto it = state->limits.find(path);
            if (it != state->limits.end() && it->second.first > 0) {
                // With a limit of 2, the first two requests get 429 and the third reaches the
                // inner handler. The spent entry stays in the map at 0 and has no further effect.
                --it->second.first;
                Reply limited = reply(429, "rate limited");
                limited.headers.push_back({"Retry-After", it->second.second});
                return limited;
            }
        }
        return inner(r);
    };
}

}  // namespace

// The project must have an "id". Adding the same id again replaces its document but keeps its
// versions.
void ModrinthFake::add_project(const Json& project) {
    const std::string id = project["id"].get<std::string>();
    {
        std::lock_guard guard(state_->mutex);
        state_->projects[id] = project;
        // Leaves an existing list alone, so versions may be added before their project.
        state_->versions.try_emplace(id);
    }
    std::vector<std::string> refs{id};
    if (project.contains("slug") && project["slug"].is_string() && project["slug"] != id)
        refs.push_back(project["slug"].get<std::string>());
    for (const auto& ref : refs) {
        const std::string path = "/v2/project/" + skerryclient_lib::http::percent_encode(ref);
        // Looks the project up on each request. If it is added again with another slug, the old
        // slug's route answers 404.
        api.route("GET", path, guarded(state_, path, [state = state_, ref](const RecordedRequest&) {
                      std::lock_guard guard(state->mutex);
                      Json p = project_or_null(*state, ref);
                      if (p.is_null()) return reply(404, R"({"error":"not_found"})", "application/json");
                      return reply(200, p.dump(), "application/json");
                  }));
        api.route(
            "GET", path + "/version",
            guarded(state_, path + "/version", [state = state_, id](const RecordedRequest& r) {
                const auto q = skerryclient_lib::http::decode_query(r.query);
                // Parsing without exceptions turns malformed JSON into a discarded value, which is
                // not an array and so filters nothing, just like a missing parameter.
                Json loaders = q.contains("loaders") ? Json::parse(q.at("loaders"), nullptr, false) : Json();
                Json games =
                    q.contains("game_versions") ? Json::parse(q.at("game_versions"), nullptr, false) : Json();
                Json out = Json::array();
                std::lock_guard guard(state->mutex);
                for (const Json& v : state->versions[id])
                    if (lists(v, "loaders", loaders) && lists(v, "game_versions", games)) out.push_back(v);
                return reply(200, out.dump(), "application/json");
            }));
    }
}

// Picks the last file marked primary, or the first file if none is marked. `file` points into
// `version`, so the hashes and size set here also appear in the stored, served and returned
// copies.
Json ModrinthFake::add_version(Json version, const std::string& bytes, bool fix_hashes) {
    Json* file = nullptr;
    for (Json& f : version["files"])
        if (f.value("primary", false) == true) file = &f;
    if (!file && !version["files"].empty()) file = &version["files"][0];
    if (file) {
        // Without fix_hashes the document keeps its own hashes and size, which lets a test serve
        // bytes that do not match them.
        if (fix_hashes) {
            (*file)["hashes"] = Json{{"sha1", skerryclient_lib::digest::sha1_hex(bytes)},
                                     {"sha512", skerryclient_lib::digest::sha512_hex(bytes)}};
            (*file)["size"] = bytes.size();
        }
        const std::string path = path_of((*file)["url"].get<std::string>());
        cdn.route("GET", path, guarded(state_, path, [bytes](const RecordedRequest&) {
                      return reply(200, bytes, "application/java-archive");
                  }));
    }
    const std::string id = version["id"].get<std::string>();
    // This must be the project's id, not its slug, because the version list route looks versions
    // up by id.
    const std::string project = version.value("project_id", std::string());
    {
        std::lock_guard guard(state_->mutex);
        state_->versions[project].push_back(version);
    }
    const std::string path = "/v2/version/" + skerryclient_lib::http::percent_encode(id);
    api.route("GET", path, guarded(state_, path, [version](const RecordedRequest&) {
                  return reply(200, version.dump(), "application/json");
              }));
    return version;
}

void ModrinthFake::add_maven_file(const std::string& filename, const std::string& bytes) {
    // Cuts 11 characters ("fabric-api-") from the front and 4 (".jar") from the end:
    // "fabric-api-0.100.1+1.21.jar" gives "0.100.1+1.21". The filename must have that form.
    const std::string version = filename.substr(11, filename.size() - 11 - 4);
    const std::string path = "/net/fabricmc/fabric-api/fabric-api/" +
                             skerryclient_lib::http::percent_encode(version) + "/" +
                             skerryclient_lib::http::percent_encode(filename);
    maven.route("GET", path, guarded(state_, path, [bytes](const RecordedRequest&) {
                    return reply(200, bytes, "application/java-archive");
                }));
}

void ModrinthFake::set_delay(std::chrono::milliseconds delay) {
    state_->delay_ms.store(static_cast<int>(delay.count()));
}

// `path` must equal the registered path, percent-encoding included. The count is shared by all
// three servers, and a new call replaces what was left of the old one.
void ModrinthFake::rate_limit(const std::string& path, int times, const std::string& retry_after) {
    std::lock_guard guard(state_->mutex);
    state_->limits[path] = {times, retry_after};
}

std::size_t ModrinthFake::request_count() const {
    return api.requests().size() + cdn.requests().size() + maven.requests().size();
}

// Builds the archive in memory: libarchive hands each block to the callback, which appends it to
// `out` and reports all n bytes as taken.
std::string make_zip(const std::map<std::string, std::string>& members) {
    std::string out;
    struct archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open(
        a, &out, nullptr,
        [](struct archive*, void* user, const void* data, size_t n) -> la_ssize_t {
            static_cast<std::string*>(user)->append(static_cast<const char*>(data), n);
            return static_cast<la_ssize_t>(n);
        },
        nullptr);
    for (const auto& [name, bytes] : members) {
        struct archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        // The size has to be set before the header is written, since the data follows it.
        archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
        archive_write_header(a, e);
        archive_write_data(a, bytes.data(), bytes.size());
        archive_entry_free(e);
    }
    // Closing writes out the remaining data and the zip's central directory, so `out` is complete
    // only after this.
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

// A null argument leaves its key out of fabric.mod.json, so a test can build a mod with no version
// at all. The class member is plain text, not bytecode.
std::string fabric_jar(const std::string& id, const Json& version, const Json& depends, const Json& breaks,
                       const Json& conflicts) {
    Json meta = Json{{"schemaVersion", 1}, {"id", id}};
    if (!version.is_null()) meta["version"] = version;
    if (!depends.is_null()) meta["depends"] = depends;
    if (!breaks.is_null()) meta["breaks"] = breaks;
    if (!conflicts.is_null()) meta["conflicts"] = conflicts;
    return make_zip({{"fabric.mod.json", meta.dump(2)}, {id + "/Main.class", "class " + id}});
}

// Size 0 and the empty hashes are meant to be filled by add_version with fix_hashes set; it also
// serves the jar at the path of this url.
Json modrinth_version(const std::string& id, const std::string& project_id, const std::string& version_number,
                      const std::string& filename, const std::string& game_version, const std::string& loader,
                      Json dependencies, const std::string& version_type) {
    return Json{
        {"id", id},
        {"project_id", project_id},
        {"name", version_number},
        {"version_number", version_number},
        {"version_type", version_type},
        {"game_versions", Json::array({game_version})},
        {"loaders", Json::array({loader})},
        {"featured", false},
        {"date_published", "2026-07-28T08:48:35.091772Z"},
        {"dependencies", std::move(dependencies)},
        {"files", Json::array({Json{{"url", "https://cdn.modrinth.com/data/" + project_id + "/versions/" +
                                                id + "/" + skerryclient_lib::http::percent_encode(filename)},
                                    {"filename", filename},
                                    {"primary", true},
                                    {"size", 0},
                                    {"hashes", Json::object()}}})}};
}

// With differing id and slug, add_project registers routes under both.
Json modrinth_project(const std::string& id, const std::string& slug, const std::string& title) {
    return Json{{"id", id},
                {"slug", slug},
                {"title", title},
                {"description", title + " for tests"},
                {"project_type", "mod"},
                {"icon_url", "https://cdn.modrinth.com/data/" + id + "/icon.png"}};
}

}  // namespace skerry_test
