/*
 * Resolves role names to base URLs and redirects full URLs, using overrides read from the
 * environment on top of a built-in table. The overrides and the CA file path form one shared state
 * behind a reader-writer lock, and a load replaces that state as a whole or leaves it alone.
 * base(), rewrite() and ca_file() first make sure a load has been tried, then read under a shared
 * lock and return copies, so a later reload cannot invalidate what a caller holds. The role table
 * is built once and needs no lock.
 */
#include "endpoints.hpp"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <system_error>

#include "base/file_read.hpp"
#include "base/json.hpp"
#include "base/url.hpp"

namespace skerryclient_lib::endpoints {
namespace {

// The result of one complete load. A role missing from `base_by_role` uses its default; the
// transparent comparator lets base() look up a string_view without building a string.
struct Overrides {
    std::map<std::string, std::string, std::less<>> base_by_role;
    std::string ca_file;
};

// Guards `loaded` and `state`. It is not recursive, so no function may call ensure_loaded() or
// load_from_environment() while holding it.
std::shared_mutex state_mutex;
bool loaded = false;
Overrides state;

std::string trim_trailing_slashes(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

// The pointer leads into the static role table and stays valid for the rest of the run. The match
// is exact, including case.
const Role* find_role(std::string_view key) {
    for (const Role& r : roles())
        if (r.key == key) return &r;
    return nullptr;
}

Result<std::string> read_text(const std::string& file) {
    auto text = read_whole_file(file);
    if (!text) return fail("cannot read " + file);
    return std::move(*text);
}

// An override must be a base URL: http(s), a host, and nothing after the path.
Result<std::string> check_base(const std::string& key, const Json& value) {
    const std::string bad = "Endpoint \"" + key + "\" must be an http(s) base URL";
    if (!value.is_string()) return fail(bad);
    const std::string text = value.get<std::string>();
    auto parsed = url::parse(text);
    if (!parsed) return fail(bad, parsed.error());
    // A query or fragment would end up in the middle of a URL once a path is appended, so both are
    // refused. The "#" is looked for in the original text.
    if ((parsed->scheme != "http" && parsed->scheme != "https") || parsed->host.empty() || !parsed->query.empty() ||
        text.find('#') != std::string::npos)
        return fail(bad);
    // Paths are appended with their own leading slash, so a base path of "/mirror/" is kept as
    // "/mirror" and a lone "/" disappears.
    return trim_trailing_slashes(parsed->origin() + parsed->path);
}

// Fills a local value and leaves the shared state untouched, so any error discards everything read
// so far, a good CA path included. A variable set to empty text counts as unset.
Result<Overrides> read_environment() {
    Overrides out;
    if (const char* ca = std::getenv("SKERRYCLIENT_CA_FILE"); ca && *ca) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(ca, ec))
            return fail(std::string("SKERRYCLIENT_CA_FILE names no readable file: ") + ca);
        out.ca_file = ca;
    }
    const char* file = std::getenv("SKERRYCLIENT_ENDPOINTS");
    if (!file || !*file) return out;
    // The steps run inside a lambda so that their early error returns end here, where the file's
    // name can be added, and not in the caller. One unknown role or bad base refuses the whole
    // file.
    auto loaded_file = [&]() -> Result<void> {
        SKERRY_TRY(text, read_text(file));
        SKERRY_TRY(doc, parse_json(text));
        if (!doc.is_object()) return fail("the file must hold a JSON object");
        for (const auto& [key, value] : doc.items()) {
            if (!find_role(key)) return fail("Unknown endpoint role \"" + key + "\"");
            SKERRY_TRY(base, check_base(key, value));
            out.base_by_role[key] = std::move(base);
        }
        return {};
    }();
    // One line that names the file and the offending key, as start-up shows only the outer message.
    if (!loaded_file) return fail(std::string("Bad SKERRYCLIENT_ENDPOINTS file ") + file + ": " + loaded_file.error().chain());
    return out;
}

// The shared lock is released before loading because load_from_environment() takes the same mutex
// exclusively. Two threads may both get past the check and load; each load replaces the state
// completely, so no mixture results.
void ensure_loaded() {
    {
        std::shared_lock lock(state_mutex);
        if (loaded) return;
    }
    // A bad file here keeps the defaults; start-up calls load_from_environment() and reports it.
    (void)load_from_environment();
    std::unique_lock lock(state_mutex);
    // Set after a failed load too, so a bad file is not read again on each call.
    loaded = true;
}

// The authority of "scheme://authority/rest": where it ends.
std::size_t authority_end(std::string_view full_url, std::size_t start) {
    const std::size_t end = full_url.find_first_of("/?#", start);
    return end == std::string_view::npos ? full_url.size() : end;
}

// A base that does not parse gets no default hosts, so rewrite() never matches the role. An empty
// base stays empty, and base() then returns an empty string unless an override exists.
Role build_time_role(std::string key, std::string_view base) {
    Role role{std::move(key), std::string(base), {}};
    while (!role.base.empty() && role.base.back() == '/') role.base.pop_back();
    if (auto parsed = url::parse(role.base)) role.default_hosts.push_back(parsed->host);
    return role;
}

}  // namespace

const std::vector<Role>& roles() {
    static const std::vector<Role> table = {
        {"gameMeta", "https://piston-meta.mojang.com",
         {"piston-meta.mojang.com", "launchermeta.mojang.com", "piston-data.mojang.com", "launcher.mojang.com"}},
        {"libraries", "https://libraries.minecraft.net", {"libraries.minecraft.net"}},
        {"assets", "https://resources.download.minecraft.net", {"resources.download.minecraft.net"}},
        {"fabricMeta", "https://meta.fabricmc.net", {"meta.fabricmc.net"}},
        {"fabricMaven", "https://maven.fabricmc.net", {"maven.fabricmc.net"}},
        {"forgeMaven", "https://maven.minecraftforge.net", {"maven.minecraftforge.net"}},
        {"forgePromotions", "https://files.minecraftforge.net", {"files.minecraftforge.net"}},
        {"neoforgeMaven", "https://maven.neoforged.net", {"maven.neoforged.net"}},
        {"modrinthApi", "https://api.modrinth.com", {"api.modrinth.com"}},
        {"modrinthCdn", "https://cdn.modrinth.com", {"cdn.modrinth.com"}},
        {"adoptiumApi", "https://api.adoptium.net", {"api.adoptium.net"}},
        {"microsoftLogin", "https://login.live.com", {"login.live.com", "login.microsoftonline.com"}},
        {"xboxUserAuth", "https://user.auth.xboxlive.com", {"user.auth.xboxlive.com"}},
        {"xboxXsts", "https://xsts.auth.xboxlive.com", {"xsts.auth.xboxlive.com"}},
        {"minecraftServices", "https://api.minecraftservices.com", {"api.minecraftservices.com"}},
        {"sessionServer", "https://sessionserver.mojang.com", {"sessionserver.mojang.com"}},
        {"mojangApi", "https://api.mojang.com", {"api.mojang.com"}},
        {"textures", "https://textures.minecraft.net", {"textures.minecraft.net"}},
        {"namemc", "https://namemc.com", {"namemc.com"}},
        {"namemcWww", "https://www.namemc.com", {"www.namemc.com"}},
        {"namemcEnglish", "https://en.namemc.com", {"en.namemc.com"}},
        {"namemcImages", "https://s.namemc.com", {"s.namemc.com"}},
        // The maker's own services are fixed when the launcher is built; a build without them
        // answers "not configured" instead of guessing a host.
        build_time_role("renderService", SKERRYCLIENT_RENDER_BASE_URL),
        build_time_role("controlPlane", SKERRYCLIENT_API_BASE_URL),
    };
    return table;
}

// Reading and checking happen before the lock is taken, so readers are not held up by file access.
// On failure the earlier overrides stay in force; on success, roles absent from the new file
// return to their defaults.
Result<void> load_from_environment() {
    auto next = read_environment();
    if (!next) return fail(std::move(next.error()));
    std::unique_lock lock(state_mutex);
    state = std::move(*next);
    loaded = true;
    return {};
}

// An unknown role gives an empty string and no error, and url() would then return the bare path.
std::string base(std::string_view role) {
    ensure_loaded();
    {
        std::shared_lock lock(state_mutex);
        if (auto it = state.base_by_role.find(role); it != state.base_by_role.end()) return it->second;
    }
    const Role* r = find_role(role);
    return r ? r->base : std::string();
}

std::string url(std::string_view role, std::string_view path) { return base(role) + std::string(path); }

// Returns the text unchanged when it does not parse or no overridden role lists its host. All
// default hosts of a role lead to its one override: with "gameMeta" overridden, a piston-data URL
// with the path /v1/a.jar becomes the override's base followed by /v1/a.jar.
std::string rewrite(std::string_view full_url) {
    auto parsed = url::parse(full_url);
    if (!parsed) return std::string(full_url);
    // Must come before the lock below: the first load needs the mutex exclusively and would
    // deadlock against a shared lock held by this thread.
    ensure_loaded();
    std::shared_lock lock(state_mutex);
    for (const Role& r : roles()) {
        auto over = state.base_by_role.find(r.key);
        if (over == state.base_by_role.end()) continue;
        for (const std::string& host : r.default_hosts) {
            if (parsed->host != host) continue;
            const std::size_t scheme_end = full_url.find("://");
            if (scheme_end == std::string_view::npos) return std::string(full_url);
            const std::size_t rest = authority_end(full_url, scheme_end + 3);
            return over->second + std::string(full_url.substr(rest));
        }
    }
    return std::string(full_url);
}

std::string ca_file() {
    ensure_loaded();
    std::shared_lock lock(state_mutex);
    return state.ca_file;
}

}  // namespace skerryclient_lib::endpoints
