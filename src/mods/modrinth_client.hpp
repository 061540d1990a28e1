#pragma once
// The Modrinth client of the mod features and the one release rule that every mod install,
// listing and preset check follows, so that one project, game version and loader always lead to
// the same release.
//
//     SKERRY_TRY(client, mods::modrinth_client());
//     SKERRY_TRY(release, mods::select_modrinth_release(client, "sodium", "1.21.1", "fabric"));
//
// The client is a shared handle (copies share one connection pool) and may be used from several
// threads at once. Requests go to the "modrinthApi" role; file URLs named by Modrinth are
// redirected through the endpoints table like every other document URL.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/digest.hpp"
#include "base/http.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "transfer/body_download.hpp"

namespace skerryclient_lib::mods {

inline constexpr std::string_view kModrinthUserAgent = "SkerryClient/1.3.14 (contact: local launcher)";
// API answers are small; a larger body is a broken or hostile peer.
inline constexpr std::uint64_t kMaxJsonBody = 64ull << 20;

struct ModrinthClientOptions {
    std::chrono::milliseconds connect_timeout{std::chrono::seconds(20)};
    // For API answers; a file's body has no limit on its whole time, only on a stall.
    std::chrono::milliseconds request_timeout{std::chrono::seconds(120)};
    // A 429 answer waits for its Retry-After (at most max_rate_limit_wait each time) and asks
    // again, up to max_rate_limit_waits times per request; the wait holds while paused and ends
    // at a cancel.
    int max_rate_limit_waits = 3;
    std::chrono::milliseconds max_rate_limit_wait{std::chrono::seconds(60)};
};

class ModrinthClient {
  public:
    // GET base("modrinthApi") + path (already encoded, with its query) and parse the body as JSON.
    Result<Json> get_json(std::string_view path_and_query) const;
    // A file's body through this handle's pool, its 429s waited out as the options say.
    Result<void> download(body_download::Download request, body_download::Sink& sink) const;

    // Requests sent through this handle and its copies (for benchmarks and diagnostics).
    std::uint64_t requests_sent() const;

    // A handle on the same pool that answers a repeated get_json from memory, for one operation
    // that asks for the same lists more than once (a preset install). Copies share the memory.
    ModrinthClient remembering() const;

    // A handle on the same pool for work that will ask for each of `paths` (as get_json takes
    // them) from several threads, each in turn after a round trip of its own. send_ahead() sends
    // them all at once; a get_json of one of them through this handle or its copies waits for
    // that answer instead of asking. Each answer serves one call; a failed one serves none, so
    // that call asks itself and meets its own error (after the wait a 429 asked for).
    ModrinthClient looking_ahead(const std::vector<std::string>& paths) const;
    // Sends the look-ahead requests, at most kLookAheadWidth at once, and returns when every one
    // has ended (or a cancel stopped them); calls that waited on them go on as each one answers.
    // Waits first while transfers are paused. `between`, when given, runs on this thread while
    // the requests are out, at least every 50 ms.
    void send_ahead(const std::function<void()>& between = {}) const;
    // As many as the prefetch's downloads: answers still come well ahead of the downloads that
    // need them, and a burst of fresh connections stays small.
    static constexpr std::size_t kLookAheadWidth = 4;

    struct Shared;
    struct Memo;
    struct Ahead;
    explicit ModrinthClient(std::shared_ptr<Shared> shared, std::shared_ptr<Memo> memo = {},
                            std::shared_ptr<Ahead> ahead = {})
        : shared_(std::move(shared)), memo_(std::move(memo)), ahead_(std::move(ahead)) {}

  private:
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<Memo> memo_;
    std::shared_ptr<Ahead> ahead_;
};

// Fails with "Could not create Modrinth client" when the HTTP library cannot start.
Result<ModrinthClient> modrinth_client(ModrinthClientOptions options = {});

// One path segment: every byte outside A-Z a-z 0-9 - . _ ~ as %XX, so a project text can never
// change which resource is asked for. Ordinary slugs and ids are unchanged.
std::string path_segment(std::string_view text);
// The same for a project or version identifier; "." and ".." are refused with
// "Invalid Modrinth identifier: {text}" (no URL keeps them as a name).
Result<std::string> identifier_segment(std::string_view text);
// application/x-www-form-urlencoded: A-Z a-z 0-9 * - . _ kept, space as "+", the rest %XX.
using http::form_encode;

// The request paths of project_versions and fetch_version, for a look-ahead.
Result<std::string> project_versions_path(std::string_view project, std::string_view minecraft_version,
                                          std::string_view loader);
Result<std::string> version_path(std::string_view version_id);

// The versions of a project for one loader and game version, in the API's order.
Result<Json> project_versions(const ModrinthClient& client, std::string_view project,
                              std::string_view minecraft_version, std::string_view loader);
// The first "release" build, else the first build; an empty list fails with
// "{project} has no {loader} build for Minecraft {minecraftVersion}".
Result<Json> select_modrinth_release(const ModrinthClient& client, std::string_view project,
                                     std::string_view minecraft_version, std::string_view loader);
// The build whose "version_number" is exactly `pinned`; no fall-back.
Result<Json> find_pinned_version(const ModrinthClient& client, std::string_view project,
                                 std::string_view minecraft_version, std::string_view loader,
                                 std::string_view pinned);
// A required dependency's release: its fixed "version_id" (checked against the game version and
// loader), else the release rule for its "project_id".
Result<Json> resolve_required_dependency(const ModrinthClient& client, const Json& dependency,
                                         std::string_view minecraft_version, std::string_view loader);
// SHA-512 when Modrinth gave one, else SHA-1; `name` goes into the messages.
Result<void> verify_modrinth_checksum(const Json& file, std::string_view bytes, std::string_view name);
// The algorithm that check uses for `file`, so that a download can hash its bytes as they arrive;
// none when Modrinth gave no checksum.
std::optional<digest::Algorithm> modrinth_checksum_algorithm(const Json& file);
// The same check for bytes already hashed with that algorithm (`actual_hex` in hexadecimal).
Result<void> verify_modrinth_digest(const Json& file, std::string_view actual_hex, std::string_view name);

// A Modrinth project answer (GET /v2/project/{ref}).
Result<Json> fetch_project(const ModrinthClient& client, std::string_view project_ref);
// A Modrinth version answer (GET /v2/version/{id}).
Result<Json> fetch_version(const ModrinthClient& client, std::string_view version_id);

}  // namespace skerryclient_lib::mods
