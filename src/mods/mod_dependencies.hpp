#pragma once
// Which mods a Modrinth mod requires, for the page to offer them before installing: the direct
// required dependencies of the release the install would pick.
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::mods {

// [{"icon_url", "project_id", "required": true, "slug", "title"}] in the release's order.
Result<Json> dependencies(std::string_view project, std::string_view minecraft_version,
                          std::string_view loader);

}  // namespace skerryclient_lib::mods
