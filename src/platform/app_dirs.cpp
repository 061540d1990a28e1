/*
 * Works out where the application keeps its data: a base folder from the environment, with the
 * application's identifier appended. The folders are only named here, not created, and the
 * environment is read anew on each call.
 */
#include "platform/app_dirs.hpp"

#include <cstdlib>

#include "config/app_config.hpp"

namespace skerryclient_lib::app_dirs {

namespace stdfs = std::filesystem;

namespace {
// Treats a variable set to an empty text like an unset one.
const char* non_empty_env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}
}  // namespace

Result<stdfs::path> data_home() {
    // The XDG rules ignore relative values.
    if (const char* xdg = non_empty_env("XDG_DATA_HOME"); xdg && stdfs::path(xdg).is_absolute()) return stdfs::path(xdg);
    const char* home = non_empty_env("HOME");
    if (!home) return fail("Could not resolve the home directory: HOME is not set");
    return stdfs::path(home) / ".local" / "share";
}

Result<stdfs::path> application_support(const std::string& name) {
    SKERRY_TRY(base, data_home());
    return base / name;
}

Result<stdfs::path> app_data_dir() { return application_support(std::string(app_config::kIdentifier)); }

}  // namespace skerryclient_lib::app_dirs
