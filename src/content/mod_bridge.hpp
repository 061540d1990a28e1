#pragma once
// What content needs of the managed-mods subsystem (src/mods): installing a Modrinth mod with its
// required dependencies.
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "core/paths.hpp"

namespace skerryclient_lib::content {

// With a version id the chosen release, else the project's release for the filters; answers the
// installer's object whose "installed" array lists the managed entries it wrote.
Result<Json> install_managed_mod(const paths::AppPaths& paths, std::string_view profile_id, std::string_view project_id,
                                 std::string_view slug, std::string_view minecraft_version, std::string_view loader,
                                 const std::optional<std::string>& version_id);

}  // namespace skerryclient_lib::content
