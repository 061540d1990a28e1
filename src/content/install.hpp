#pragma once
// Installing one Modrinth project into a profile: mods through the managed-mod installer, every
// other kind downloaded, verified and written here (modpacks imported), then recorded.
#include <optional>
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"
#include "core/paths.hpp"

namespace skerryclient_lib::content {

struct InstallRequest {
    std::string profile_id;
    std::string project_id;
    std::string slug;
    std::string content_type;
    std::string minecraft_version;
    std::optional<std::string> loader;
    std::optional<std::string> world_name;
    bool replace = false;
    std::optional<std::string> version_id;
};

// Answers the recorded entry.
Result<Json> install_modrinth(const paths::AppPaths& paths, const InstallRequest& request);

}  // namespace skerryclient_lib::content
