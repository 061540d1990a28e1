/*
 * Forwards a mod install to one of two installers in mods, depending on whether a release was
 * chosen, and returns that installer's result or error unchanged.
 */
#include "content/mod_bridge.hpp"

#include "mods/mod_install.hpp"
#include "mods/modrinth_client.hpp"

namespace skerryclient_lib::content {

Result<Json> install_managed_mod(const paths::AppPaths& paths, std::string_view profile_id, std::string_view project_id,
                                 std::string_view slug, std::string_view minecraft_version, std::string_view loader,
                                 const std::optional<std::string>& version_id) {
    // Only an absent id takes the other route; an empty string still counts as a chosen release.
    if (version_id) {
        auto client = mods::modrinth_client();
        if (!client) return fail("Could not create Modrinth client");
        return mods::install_version_with_client(*client, paths, profile_id, project_id, slug, minecraft_version, loader,
                                                 *version_id, true);
    }
    // The project id is not passed on here: the slug names the mod.
    return mods::install_custom(paths, profile_id, slug, minecraft_version, loader, true);
}

}  // namespace skerryclient_lib::content
