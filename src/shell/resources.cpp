#include "shell/resources.hpp"

#include <system_error>

namespace skerryclient_lib::shell {

namespace stdfs = std::filesystem;

Result<stdfs::path> resource_dir(const stdfs::path& executable) {
    const stdfs::path dir = executable.parent_path().parent_path() / "share" / "skerryclient";
    std::error_code ec;
    if (!stdfs::is_directory(dir, ec)) return fail("Could not resolve the resource directory: unknown path");
    return dir;
}

Result<stdfs::path> resolve_resource_root(const Result<stdfs::path>& shell_dir, const bundle::Bundle& bundle,
                                          const std::string& app_identifier) {
    if (shell_dir) return *shell_dir;
    if (bundle.identifier && *bundle.identifier == app_identifier) {
        std::error_code ec;
        if (stdfs::is_regular_file(bundle.resource_path / "resources" / "companion" / "targets.json", ec))
            return bundle.resource_path;
    }
    return fail(shell_dir.error());
}

}  // namespace skerryclient_lib::shell
