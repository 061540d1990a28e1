/*
 * Asks the Modrinth API for projects and versions, chooses among the releases it lists, and checks
 * files against the checksums it gives. A JSON request goes through get_json, which tries the
 * remembered answers first, then an answer fetched ahead, then a request of its own. Clients
 * derived from one another share one pool of HTTP handles and one request count; the memory and
 * the look-ahead belong to the derived client that was given them. A look-ahead needs send_ahead
 * to run, since callers of its paths wait until their entry has ended.
 */
#include "mods/modrinth_client.hpp"

#include <fmt/format.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/digest.hpp"
#include "base/http.hpp"
#include "base/json.hpp"
#include "base/text.hpp"
#include "config/endpoints.hpp"
#include "transfer/api_request.hpp"
#include "transfer/body_download.hpp"
#include "transfer/transfer_control.hpp"

namespace skerryclient_lib::mods {

// State common to a client and those derived from it. The mutex guards only the idle handles; a
// handle that was taken belongs to its taker until it is given back, so requests run without the
// lock.
struct ModrinthClient::Shared {
    ModrinthClientOptions options;
    http::ClientOptions http_options;
    std::mutex mutex;
    std::vector<std::unique_ptr<http::Client>> idle;
    std::atomic<std::uint64_t> sent{0};

    // One libcurl handle serves one request at a time; idle handles keep their connections.
    std::unique_ptr<http::Client> take() {
        std::lock_guard guard(mutex);
        // The pool has no upper bound here: a new handle is made whenever none is idle, so it
        // grows to the largest number in use at once.
        if (idle.empty()) return std::make_unique<http::Client>(http_options);
        auto client = std::move(idle.back());
        idle.pop_back();
        return client;
    }
    void give_back(std::unique_ptr<http::Client> client) {
        std::lock_guard guard(mutex);
        idle.push_back(std::move(client));
    }
};

// Parsed answers keyed by the exact path and query. Nothing is dropped from it, so an answer lasts
// as long as the clients that share this memo.
struct ModrinthClient::Memo {
    std::mutex mutex;
    std::map<std::string, Json, std::less<>> answers;
};

// Answers requested before their callers ask. An entry starts pending, ends with a body, a wait or
// neither, and is erased by the caller that takes it. With neither, that caller simply sends its
// own request.
struct ModrinthClient::Ahead {
    struct Entry {
        bool pending = true;
        std::optional<std::string> body;
        // A 429 answered the look-ahead: the caller waits this long before asking itself.
        std::optional<std::chrono::milliseconds> wait;
    };
    std::mutex mutex;
    std::condition_variable ended;
    std::map<std::string, Entry, std::less<>> entries;
    // The paths in the order given, which is the order the callers will want them.
    std::vector<std::string> order;
    // Set by the first send_ahead, so the same paths are not requested again by a later call.
    bool sent = false;
};

namespace {

// The waits for a 429 hold while paused and end at a cancel, like every other transfer wait.
using body_download::retry_after;
using body_download::wait_for;

Error status_error(long status, const std::string& url) {
    return Error(fmt::format("HTTP status {} for {}", status, url));
}

// One GET of an API answer with the rate-limit waits; the body is capped.
Result<std::string> fetch(ModrinthClient::Shared& shared, const std::string& url, std::uint64_t max_bytes,
                          std::optional<std::chrono::milliseconds> first_wait = std::nullopt) {
    // A wait handed over from the look-ahead uses up one of the allowed waits. With a limit of 3,
    // the loop then starts at 1 and can wait twice more.
    int first = 0;
    if (first_wait) {
        SKERRY_CHECK(wait_for(*first_wait));
        first = 1;
    }
    // With a limit of 2, a server that keeps answering 429 gets three requests, at waits 0, 1 and
    // 2; the third 429 is returned as the error.
    for (int waits = first;; ++waits) {
        auto client = shared.take();
        std::string body;
        long status = 0;
        std::optional<http::Response> head;
        const http::BodySink sink = [&](std::string_view block) -> Result<void> {
            // Checked before appending, so the body never grows past the cap; an answer of exactly
            // max_bytes is still accepted.
            if (body.size() + block.size() > max_bytes)
                return fail(fmt::format("The answer from {} is larger than {} bytes", url, max_bytes));
            body.append(block);
            return {};
        };
        const auto on_headers = [&](const http::Response& r) -> Result<void> {
            // Kept outside the response because the callback fails on an error status, and the 429
            // test below must still see the status and headers when the result is an error.
            status = r.status;
            if (r.status >= 400) {
                head = r;
                return fail(status_error(r.status, url));
            }
            return {};
        };
        http::Request request;
        request.url = url;
        request.total_timeout = shared.options.request_timeout;
        shared.sent.fetch_add(1);
        auto response = api_request::stream(*client, request, sink, on_headers);
        // Given back before any rate-limit wait, so another caller can use the connection while
        // this one sleeps.
        shared.give_back(std::move(client));
        if (status == 429 && head && waits < shared.options.max_rate_limit_waits) {
            // The server's requested delay is capped: with a cap of 10 seconds, a request to wait
            // 60 becomes 10.
            const auto wait = std::min(retry_after(*head), shared.options.max_rate_limit_wait);
            SKERRY_CHECK(wait_for(wait));
            continue;
        }
        if (!response) return fail(std::move(response.error()));
        if (response->status >= 400) return fail(status_error(response->status, url));
        return body;
    }
}

}  // namespace

// Copies the options into the shared state, so changing the caller's own options later has no
// effect on the client.
Result<ModrinthClient> modrinth_client(ModrinthClientOptions options) {
    auto shared = std::make_shared<ModrinthClient::Shared>();
    shared->options = options;
    shared->http_options.user_agent = std::string(kModrinthUserAgent);
    shared->http_options.connect_timeout = options.connect_timeout;
    shared->http_options.total_timeout = options.request_timeout;
    // The HTTP handles are made on first use (the library starts once per process), so building
    // the client itself cannot fail here.
    return ModrinthClient(std::move(shared));
}

Result<Json> ModrinthClient::get_json(std::string_view path_and_query) const {
    if (memo_) {
        std::lock_guard guard(memo_->mutex);
        // Returned as a copy made under the lock, so the caller can change its answer without
        // touching the remembered one.
        if (auto it = memo_->answers.find(path_and_query); it != memo_->answers.end()) return it->second;
    }
    const std::string url = endpoints::url("modrinthApi", path_and_query);
    std::optional<std::string> ahead_body;
    std::optional<std::chrono::milliseconds> ahead_wait;
    if (ahead_) {
        // The lock is held from the lookup until the entry is taken and erased, so one look-ahead
        // answer goes to one caller. A second caller for the same path finds no entry and sends
        // its own request.
        std::unique_lock lock(ahead_->mutex);
        // Another caller may take the same answer while this one waits; look again each time. A
        // cancel stops waiting, and the request of our own then meets it.
        for (;;) {
            auto it = ahead_->entries.find(path_and_query);
            if (it == ahead_->entries.end()) break;
            if (!it->second.pending) {
                ahead_body = std::move(it->second.body);
                ahead_wait = it->second.wait;
                ahead_->entries.erase(it);
                break;
            }
            if (transfer_control::CANCELLED.load()) break;
            // Releases the lock while waiting. The 50 ms limit is there because a cancel does not
            // notify this condition; without it, a cancelled caller could sleep until some answer
            // arrived.
            ahead_->ended.wait_for(lock, std::chrono::milliseconds(50));
        }
    }
    std::string body;
    if (ahead_body) {
        body = std::move(*ahead_body);
    } else {
        // ahead_wait is set when the look-ahead met a 429, so this request holds off first instead
        // of running into the same limit.
        SKERRY_TRY(fetched, fetch(*shared_, url, kMaxJsonBody, ahead_wait));
        body = std::move(fetched);
    }
    auto parsed = parse_json(body);
    if (!parsed) return fail("error decoding response body from " + url, std::move(parsed.error()));
    if (memo_) {
        std::lock_guard guard(memo_->mutex);
        // Reached only after a successful parse, so failures are asked again next time. If two
        // callers fetched the same path at once, emplace keeps the first answer and each caller
        // returns its own.
        memo_->answers.emplace(std::string(path_and_query), *parsed);
    }
    return std::move(*parsed);
}

// Starts with an empty memo even if this client already has one, and does not pass on this
// client's look-ahead.
ModrinthClient ModrinthClient::remembering() const {
    return ModrinthClient(shared_, std::make_shared<Memo>());
}

ModrinthClient ModrinthClient::looking_ahead(const std::vector<std::string>& paths) const {
    auto ahead = std::make_shared<Ahead>();
    // Duplicates are requested once: "a", "b", "a" gives the order "a", "b". The strings must
    // equal what get_json is later given, character for character, or the answer is not found.
    for (const auto& path : paths)
        if (ahead->entries.try_emplace(path).second) ahead->order.push_back(path);
    return ModrinthClient(shared_, memo_, std::move(ahead));
}

// Returns without calling `between` when there is no look-ahead or it was already sent.
void ModrinthClient::send_ahead(const std::function<void()>& between) const {
    if (!ahead_) return;
    std::vector<std::string> paths;
    {
        std::lock_guard guard(ahead_->mutex);
        if (ahead_->sent) return;
        ahead_->sent = true;
        paths = ahead_->order;
    }
    // Whatever happens here, no caller may be left waiting on an answer that will not come.
    struct Release {
        Ahead& ahead;
        // Runs on every way out, including an exception. Entries already answered keep their body
        // or wait; those that got no answer send their callers to make a request themselves.
        ~Release() {
            {
                std::lock_guard guard(ahead.mutex);
                for (auto& [path, entry] : ahead.entries) entry.pending = false;
            }
            ahead.ended.notify_all();
        }
    } release{*ahead_};
    // The look-ahead asks in place of its callers, so it holds at a pause as they would and sends
    // nothing once transfers are cancelled.
    std::vector<std::string> urls;
    urls.reserve(paths.size());
    for (const auto& path : paths) urls.push_back(endpoints::url("modrinthApi", path));
    http::ClientOptions options = shared_->http_options;
    options.total_timeout = shared_->options.request_timeout;
    // A cancel leaves the callers to meet it in requests of their own.
    (void)api_request::get_all(
        urls, options, kLookAheadWidth, kMaxJsonBody, between,
        [&](std::size_t i, Result<http::Response> response) {
            // Counted as each result comes in, failed ones included, whereas fetch and download
            // count before they send.
            shared_->sent.fetch_add(1);
            {
                std::lock_guard guard(ahead_->mutex);
                auto it = ahead_->entries.find(paths[i]);
                if (it == ahead_->entries.end()) return;
                auto& entry = it->second;
                if (response && response->status < 400) {
                    // Other failures, such as a 404 or a broken connection, store nothing: the
                    // caller repeats the request and reports the error it gets itself.
                    entry.body = std::move(response->body);
                } else if (response && response->status == 429 && shared_->options.max_rate_limit_waits > 0) {
                    entry.wait = std::min(retry_after(*response), shared_->options.max_rate_limit_wait);
                }
                entry.pending = false;
            }
            // Callers waiting for different paths share this one condition, so all are woken and
            // each looks up its own entry again.
            ahead_->ended.notify_all();
        });
}

// The request is taken by value, so setting the limits here leaves the caller's copy alone. The
// handle goes back to the pool on failure too, and the call counts as one request whatever waits
// it contains.
Result<void> ModrinthClient::download(body_download::Download request, body_download::Sink& sink) const {
    // A 429 on a file is waited out as on an API answer.
    request.rate_limit_waits = shared_->options.max_rate_limit_waits;
    request.max_rate_limit_wait = shared_->options.max_rate_limit_wait;
    auto client = shared_->take();
    shared_->sent.fetch_add(1);
    auto fetched = body_download::fetch(*client, request, sink);
    shared_->give_back(std::move(client));
    if (!fetched) return fail(std::move(fetched.error()));
    return {};
}

std::uint64_t ModrinthClient::requests_sent() const {
    return shared_->sent.load();
}

std::string path_segment(std::string_view text) {
    return http::percent_encode(text);
}

// Without the refusal, an id of ".." would turn "/v2/project/../version" into "/v2/version", a
// different endpoint.
Result<std::string> identifier_segment(std::string_view text) {
    // URL parsers read "." and ".." (even encoded) as steps between folders, never as a name.
    if (text == "." || text == "..") return fail(fmt::format("Invalid Modrinth identifier: {}", text));
    return path_segment(text);
}

namespace {

// A missing key, a value that is not an array and elements that are not strings all count as no
// match. The comparison is exact, so "Fabric" does not match "fabric".
bool array_holds_text(const Json& object, const char* key, std::string_view want) {
    if (!object.is_object()) return false;
    auto it = object.find(key);
    if (it == object.end() || !it->is_array()) return false;
    for (const Json& v : *it)
        if (v.is_string() && v.get_ref<const std::string&>() == want) return true;
    return false;
}

std::string one_element_array(std::string_view text) {
    Json array = Json::array({std::string(text)});
    // Dumping through the JSON library escapes quotes and backslashes; "fabric" becomes
    // ["fabric"]. The replace handler substitutes invalid UTF-8, where the default one would
    // throw.
    return array.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

// The result is also the key for the memo and the look-ahead, so paths prepared ahead should be
// built here, where the parameter order and encoding are fixed.
Result<std::string> project_versions_path(std::string_view project, std::string_view minecraft_version,
                                          std::string_view loader) {
    SKERRY_TRY(segment, identifier_segment(project));
    return "/v2/project/" + segment + "/version?loaders=" + form_encode(one_element_array(loader)) +
           "&game_versions=" + form_encode(one_element_array(minecraft_version));
}

Result<std::string> version_path(std::string_view version_id) {
    SKERRY_TRY(segment, identifier_segment(version_id));
    return "/v2/version/" + segment;
}

Result<Json> project_versions(const ModrinthClient& client, std::string_view project,
                              std::string_view minecraft_version, std::string_view loader) {
    SKERRY_TRY(path, project_versions_path(project, minecraft_version, loader));
    SKERRY_TRY(list, client.get_json(path));
    // Refusing anything but an array here lets the callers below loop over the list and take its
    // front without checking again.
    if (!list.is_array())
        return fail("error decoding response body: expected a list of versions for " + std::string(project));
    return list;
}

Result<Json> select_modrinth_release(const ModrinthClient& client, std::string_view project,
                                     std::string_view minecraft_version, std::string_view loader) {
    SKERRY_TRY(list, project_versions(client, project, minecraft_version, loader));
    // Takes the first entry marked "release" in the order the server sent, comparing no dates or
    // numbers. A list of beta, release, alpha gives the second; beta, alpha gives the beta, since
    // the first entry of any type is the fallback.
    for (const Json& v : list)
        if (const auto* type = text_member(v, "version_type"); type && *type == "release") return v;
    if (!list.empty()) return list.front();
    return fail(fmt::format("{} has no {} build for Minecraft {}", project, loader, minecraft_version));
}

Result<Json> find_pinned_version(const ModrinthClient& client, std::string_view project,
                                 std::string_view minecraft_version, std::string_view loader,
                                 std::string_view pinned) {
    SKERRY_TRY(list, project_versions(client, project, minecraft_version, loader));
    // The number must match exactly, so a pin of "1.2" does not find "1.2.0", and there is no
    // fallback to another version. The version type is not considered.
    for (const Json& v : list)
        if (const auto* number = text_member(v, "version_number"); number && *number == pinned) return v;
    return fail(fmt::format("Pinned {} version {} is unavailable for {} / Minecraft {}", project, pinned,
                            loader, minecraft_version));
}

Result<Json> fetch_project(const ModrinthClient& client, std::string_view project_ref) {
    SKERRY_TRY(segment, identifier_segment(project_ref));
    return client.get_json("/v2/project/" + segment);
}

Result<Json> fetch_version(const ModrinthClient& client, std::string_view version_id) {
    SKERRY_TRY(path, version_path(version_id));
    return client.get_json(path);
}

// An exact version id wins over a project id. It names one release without any filter, so its
// compatibility is checked here; the project route instead puts the game version and loader into
// its query.
Result<Json> resolve_required_dependency(const ModrinthClient& client, const Json& dependency,
                                         std::string_view minecraft_version, std::string_view loader) {
    if (const auto* id = text_member(dependency, "version_id"); id && !id->empty()) {
        SKERRY_TRY(version, fetch_version(client, *id));
        // A version without a game_versions list is refused as incompatible.
        if (!array_holds_text(version, "game_versions", minecraft_version))
            return fail(fmt::format("Dependency version {} is not compatible with Minecraft {}", *id,
                                    minecraft_version));
        const auto loaders = version.is_object() ? version.find("loaders") : version.end();
        // The loader check is more lenient than the one above: a missing or empty list passes,
        // while a list holding only "forge" is refused for "fabric".
        if (version.is_object() && loaders != version.end() && loaders->is_array() && !loaders->empty() &&
            !array_holds_text(version, "loaders", loader))
            return fail(
                fmt::format("Dependency version {} is not compatible with the {} loader", *id, loader));
        return version;
    }
    if (const auto* project = text_member(dependency, "project_id"); project && !project->empty())
        return select_modrinth_release(client, *project, minecraft_version, loader);
    return fail("A required Modrinth dependency did not provide a project or version id");
}

namespace {

// The expected digest and its algorithm: SHA-512 when given, else SHA-1.
std::optional<std::pair<digest::Algorithm, std::string>> expected_digest(const Json& file) {
    const Json* hashes = nullptr;
    if (file.is_object())
        if (auto it = file.find("hashes"); it != file.end() && it->is_object()) hashes = &*it;
    // An empty sha512 counts as absent and falls through to sha1; with neither present there is no
    // expected digest, which the verifying functions treat as a failure.
    if (const auto* sha512 = hashes ? text_member(*hashes, "sha512") : nullptr; sha512 && !sha512->empty())
        return std::pair{digest::Algorithm::sha512, *sha512};
    if (const auto* sha1 = hashes ? text_member(*hashes, "sha1") : nullptr; sha1 && !sha1->empty())
        return std::pair{digest::Algorithm::sha1, *sha1};
    return std::nullopt;
}

}  // namespace

// Lets a caller pick the algorithm before hashing, by the same choice verify_modrinth_digest makes
// when it compares.
std::optional<digest::Algorithm> modrinth_checksum_algorithm(const Json& file) {
    if (auto expected = expected_digest(file)) return expected->first;
    return std::nullopt;
}

// actual_hex must come from the algorithm that modrinth_checksum_algorithm names for the same
// file. A SHA-1 digest of 40 digits held against an expected SHA-512 of 128 fails on length alone.
// Letter case is ignored, so "AB12" equals "ab12".
Result<void> verify_modrinth_digest(const Json& file, std::string_view actual_hex, std::string_view name) {
    const auto expected = expected_digest(file);
    if (!expected) return fail(fmt::format("Modrinth did not provide a checksum for {}", name));
    if (expected->second.size() != actual_hex.size() ||
        !text::ascii_equals_ignoring_case(expected->second, actual_hex))
        return fail(fmt::format("Checksum failed for {}", name));
    return {};
}

// For contents held whole in memory: hashes them with the algorithm chosen for the file and leaves
// the comparison to verify_modrinth_digest.
Result<void> verify_modrinth_checksum(const Json& file, std::string_view bytes, std::string_view name) {
    const auto algorithm = modrinth_checksum_algorithm(file);
    if (!algorithm) return fail(fmt::format("Modrinth did not provide a checksum for {}", name));
    return verify_modrinth_digest(file, digest::hex_of_bytes(*algorithm, bytes), name);
}

}  // namespace skerryclient_lib::mods
