#pragma once
// Every outside host is a setting. The defaults are the real services; the environment variable
// SKERRYCLIENT_ENDPOINTS names a JSON object file that overrides them by role (tests, mirrors).
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace skerryclient_lib::endpoints {

// Role keys: "gameMeta", "libraries", "assets", "fabricMeta", "fabricMaven", "forgeMaven",
// "forgePromotions", "neoforgeMaven", "modrinthApi", "modrinthCdn", "adoptiumApi", "microsoftLogin",
// "xboxUserAuth", "xboxXsts", "minecraftServices", "sessionServer", "mojangApi", "textures", "namemc",
// "namemcWww", "namemcEnglish", "namemcImages" (the site's aliases and image host), "renderService",
// "controlPlane" (and any added later).
struct Role {
    std::string key;
    std::string base;                        // default base URL, e.g. "https://piston-meta.mojang.com"
    std::vector<std::string> default_hosts;  // hosts whose full URLs in documents are redirected too
};

// Loads (or reloads, replacing earlier overrides) SKERRYCLIENT_ENDPOINTS and SKERRYCLIENT_CA_FILE.
// A bad override file is a start-up error. The other functions load on first use if nobody did.
Result<void> load_from_environment();

// The base URL of a role ("https://host[:port][/prefix]"), overrides applied; no trailing slash.
std::string base(std::string_view role);
// base(role) + path; `path` starts with "/".
std::string url(std::string_view role, std::string_view path);
// A full URL found in a downloaded document: when its host is a default host of a role that is
// overridden, its scheme, host and port are replaced (and the override's prefix put before its path).
std::string rewrite(std::string_view full_url);
// The CA bundle named by SKERRYCLIENT_CA_FILE, or empty for the system's trust store.
std::string ca_file();

const std::vector<Role>& roles();

}  // namespace skerryclient_lib::endpoints
