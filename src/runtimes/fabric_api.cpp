/*
 * Makes sure a Fabric API JAR exists at a given path, fetching it through the Modrinth API when no
 * usable one is there. A valid file already in place ends the call without network access.
 * Otherwise the version list is fetched, one version and one of its files are chosen, and the body
 * is checked against the published hash before it is written to a temporary file, tested for its
 * mod id and moved into place. The destination is touched only by that last move, so a failure
 * before it leaves the earlier file as it was.
 */
#include "runtimes/fabric_api.hpp"

#include <system_error>

#include "base/digest.hpp"
#include "base/http.hpp"
#include "base/text.hpp"
#include "base/url.hpp"
#include "config/endpoints.hpp"
#include "runtimes/companion.hpp"
#include "runtimes/file_ops.hpp"
#include "transfer/api_request.hpp"
#include "transfer/body_download.hpp"

namespace skerryclient_lib::companion {

namespace {

Error status_error(long status, const std::string& u) {
    return Error("HTTP status " + std::to_string(status) + " for " + u);
}

// False when the member is absent or not an array; elements that are not strings are ignored.
bool array_holds(const Json& object, const char* key, std::string_view wanted) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_array()) return false;
    for (const auto& v : *it)
        if (v.is_string() && v.get_ref<const std::string&>() == wanted) return true;
    return false;
}

// The list query takes its filters as JSON arrays, so 1.21 has to be sent as ["1.21"]. Dumping it
// through Json adds the quotes and any escapes; the caller then percent-encodes the result.
std::string json_array_of(std::string_view value) {
    return Json::array({std::string(value)}).dump();
}

// The file runs inside the game: TLS only, or this machine (tests).
bool allowed_download(const std::string& u) {
    auto parsed = url::parse(u);
    return parsed && url::is_https_or_loopback(*parsed);
}

// Used for the version list only; the JAR itself goes through body_download.
Result<std::string> fetch(http::Client& client, const std::string& u) {
    std::string body;
    auto sink = [&](std::string_view block) -> Result<void> {
        // Tested before appending, so the collected body never grows past the cap.
        if (body.size() + block.size() > kFabricApiSizeCap)
            return fail("Runtime component download is too large");
        body.append(block);
        return {};
    };
    auto on_headers = [&](const http::Response& head) -> Result<void> {
        // Stops at the headers of an error reply, so its body is not collected as if it were the
        // list.
        if (head.status >= 400) return fail(status_error(head.status, u));
        return {};
    };
    http::Request request;
    request.url = u;
    request.https_redirects_only = true;
    SKERRY_TRY(response, api_request::stream(client, request, sink, on_headers));
    if (response.status >= 400) return fail(status_error(response.status, u));
    return body;
}

}  // namespace

Result<Json> ensure_fabric_api(const std::filesystem::path& destination, std::string_view wanted_version,
                               std::string_view minecraft_version, std::string_view loader) {
    const std::string shown = text::from_utf8_lossy(destination.string());
    // With the error_code overload a missing or inaccessible path simply counts as "no file"
    // instead of throwing. An existing JAR is kept on its mod id alone: its version is not
    // compared with wanted_version, and the cached answer carries no version or size.
    std::error_code ec;
    if (std::filesystem::is_regular_file(destination, ec) &&
        validate_runtime_component(destination, "fabric-api"))
        return Json{{"installed", true}, {"cached", true}, {"path", shown}, {"modId", "fabric-api"}};

    http::ClientOptions options;
    options.user_agent = "SkerryClient/1.3.14 (built-in game UI)";
    options.total_timeout = std::chrono::seconds(45);
    http::Client client(options);
    const std::string list_url = endpoints::url("modrinthApi", "/v2/project/fabric-api/version") +
                                 "?game_versions=" + http::percent_encode(json_array_of(minecraft_version)) +
                                 "&loaders=" + http::percent_encode(json_array_of(loader)) +
                                 "&include_changelog=false";
    SKERRY_TRY(list_body, fetch(client, list_url));
    SKERRY_TRY(list, parse_json(list_body));
    if (!list.is_array()) return fail("Modrinth returned invalid version metadata");
    if (list.empty()) return fail("No compatible Modrinth release was found");

    // The first listed version is the fallback when none has exactly the wanted number, so the
    // installed version can differ from the one asked for.
    const Json* chosen = &list.front();
    for (const auto& v : list) {
        // find is called on objects only; for other elements the end iterator stands in, and the
        // test below rejects them.
        auto it = v.is_object() ? v.find("version_number") : v.end();
        if (v.is_object() && it != v.end() && it->is_string() &&
            it->get_ref<const std::string&>() == wanted_version) {
            chosen = &v;
            break;
        }
    }
    // Checks the pick itself instead of relying on the query's filter. "game_versions" must be
    // present and hold the version, whereas a missing "loaders" array is let through and only one
    // that lacks the loader is refused.
    if (!chosen->is_object() || !array_holds(*chosen, "game_versions", minecraft_version))
        return fail("Selected runtime component is not compatible with Minecraft " +
                    std::string(minecraft_version));
    if (auto loaders = chosen->find("loaders");
        loaders != chosen->end() && loaders->is_array() && !array_holds(*chosen, "loaders", loader))
        return fail("Selected runtime component is not compatible with " + std::string(loader));
    auto files = chosen->find("files");
    if (files == chosen->end() || !files->is_array()) return fail("Modrinth version has no files");
    if (files->empty()) return fail("Modrinth version has no downloadable file");
    // The file flagged as primary is taken, or the first one when none has the flag set to true.
    const Json* file = &files->front();
    for (const auto& f : *files) {
        if (f.is_object() && f.contains("primary") && f.at("primary") == true) {
            file = &f;
            break;
        }
    }
    if (!file->is_object() || !file->contains("url") || !file->at("url").is_string())
        return fail("Modrinth file URL is missing");
    // Rewritten before allowed_download runs, so the check applies to the address that will really
    // be requested.
    const std::string file_url = endpoints::rewrite(file->at("url").get<std::string>());
    std::string sha512, sha1;
    if (auto hashes = file->find("hashes"); hashes != file->end() && hashes->is_object()) {
        if (hashes->contains("sha512") && hashes->at("sha512").is_string())
            sha512 = hashes->at("sha512").get<std::string>();
        if (hashes->contains("sha1") && hashes->at("sha1").is_string())
            sha1 = hashes->at("sha1").get<std::string>();
    }
    if (!allowed_download(file_url)) return fail("Modrinth file URL is not allowed: " + file_url);
    body_download::MemorySink sink(kFabricApiSizeCap, "Runtime component download is too large");
    SKERRY_CHECK(body_download::fetch(client, {.url = file_url, .status_error = status_error}, sink));
    const std::string body = sink.take();
    // SHA-512 decides when it is given, and SHA-1 is consulted only in its absence. Without either
    // the call fails, so an unverified body is never written.
    if (!sha512.empty()) {
        if (!text::ascii_equals_ignoring_case(digest::sha512_hex(body), sha512))
            return fail("Runtime component SHA-512 verification failed");
    } else if (!sha1.empty()) {
        if (!text::ascii_equals_ignoring_case(digest::sha1_hex(body), sha1))
            return fail("Runtime component SHA-1 verification failed");
    } else {
        return fail("Modrinth file checksum is missing");
    }
    std::filesystem::create_directories(destination.parent_path(), ec);
    if (ec) return fail(Error::os(ec).context("Could not create " + destination.parent_path().string()));
    const auto temp = temporary_jar(destination);
    SKERRY_CHECK(runtime_files::write_file(temp, body));
    // The hash shows that the bytes are those published; this shows that they are the Fabric API
    // mod. It runs on the temporary file, before the move.
    SKERRY_CHECK(validate_runtime_component(temp, "fabric-api"));
    SKERRY_CHECK(runtime_files::replace_with(temp, destination));
    // Reports the version really chosen, which may be the fallback, or an empty string when the
    // metadata has none.
    const std::string version = chosen->contains("version_number") && chosen->at("version_number").is_string()
                                    ? chosen->at("version_number").get<std::string>()
                                    : std::string();
    return Json{{"installed", true},     {"cached", false},    {"path", shown},
                {"modId", "fabric-api"}, {"version", version}, {"size", body.size()}};
}

}  // namespace skerryclient_lib::companion
