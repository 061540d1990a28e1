#include "runtimes/webosr.hpp"

#include <algorithm>
#include <system_error>

#include "base/text.hpp"
#include "core/slugify.hpp"
#include "platform/host.hpp"

namespace skerryclient_lib::companion {

namespace {

constexpr std::string_view kKitLibraries[] = {"libUltralight", "libUltralightCore", "libWebCore", "libAppCore"};

bool is_file_following_links(const stdfs::path& p) {
    std::error_code ec;
    return stdfs::is_regular_file(p, ec);
}

bool has_jar_extension(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    return text::ascii_equals_ignoring_case(std::string_view(name).substr(dot + 1), "jar");
}

}  // namespace

stdfs::path webosr_source(const stdfs::path& resource_root) {
    return resource_root / "resources" / "webosr" / std::string(host::kWebRuntimeFolder);
}

bool webosr_runtime_complete(const stdfs::path& folder) {
    std::error_code ec;
    if (!stdfs::is_directory(folder / "resources", ec)) return false;
    for (auto lib : kKitLibraries)
        if (!is_file_following_links(folder / "bin" / (std::string(lib) + std::string(host::kSharedLibrarySuffix))))
            return false;
    return true;
}

Result<void> copy_dir_recursive(const stdfs::path& source, const stdfs::path& destination) {
    std::error_code ec;
    stdfs::create_directories(destination, ec);
    if (ec) return fail(Error::os(ec).context("Could not create " + destination.string()));
    stdfs::directory_iterator it(source, ec);
    if (ec) return fail(Error::os(ec).context("Could not list " + source.string()));
    for (; it != stdfs::directory_iterator(); it.increment(ec)) {
        if (ec) return fail(Error::os(ec).context("Could not list " + source.string()));
        const auto& entry = *it;
        const auto target = destination / entry.path().filename();
        const auto status = entry.symlink_status(ec);
        if (ec) return fail(Error::os(ec).context("Could not read " + entry.path().string()));
        if (stdfs::is_directory(status)) {
            SKERRY_CHECK(copy_dir_recursive(entry.path(), target));
        } else if (stdfs::is_regular_file(status)) {
            std::error_code size_ec_a, size_ec_b;
            const auto have = stdfs::file_size(target, size_ec_a);
            const auto want = stdfs::file_size(entry.path(), size_ec_b);
            if (!size_ec_a && !size_ec_b && have == want) continue;
            stdfs::create_directories(target.parent_path(), ec);
            if (ec) return fail(Error::os(ec).context("Could not create " + target.parent_path().string()));
            stdfs::copy_file(entry.path(), target, stdfs::copy_options::overwrite_existing, ec);
            if (ec) return fail("Could not stage SkerryWebOSR file " + entry.path().string(), Error::os(ec));
        }
        // Links, devices and sockets are not copied.
    }
    return {};
}

Result<Json> stage_webosr_runtime(const stdfs::path& components_root, const stdfs::path& resource_root,
                                  std::string_view minecraft_version) {
    const auto source = webosr_source(resource_root);
    if (!webosr_runtime_complete(source))
        return fail(
            "SkerryWebOSR runtime is not staged in this launcher source/build. Run `npm run stage:webosr` after "
            "reviewing the Ultralight license, then rebuild SkerryClient.");
    const auto folder = runtime_dir(components_root, minecraft_version);
    SKERRY_CHECK(copy_dir_recursive(source, folder));
    if (!webosr_runtime_complete(folder))
        return fail("SkerryWebOSR runtime staging completed but required Ultralight files are missing");
    return Json{{"installed", true},
                {"privateRuntime", true},
                {"renderer", "Ultralight"},
                {"mode", "cpu-offscreen-poc"},
                {"path", text::from_utf8_lossy(folder.string())}};
}

stdfs::path runtime_dir(const stdfs::path& root, std::string_view name) {
    return root / "game-ui" / std::string(name) / "webosr";
}

stdfs::path fabric_api_component_path(const stdfs::path& components_root, const CompanionTarget& target) {
    std::string version = target.fabric_api_version;
    std::replace(version.begin(), version.end(), '+', '-');
    return components_root / "game-ui" / target.minecraft_version / ("fabric-api-" + version + ".jar");
}

Result<bool> find_installed_fabric_api(const stdfs::path& profiles_dir, std::string_view profile_id) {
    const auto mods = profiles_dir / slugify(profile_id) / "game" / "mods";
    std::error_code ec;
    if (!stdfs::is_directory(mods, ec)) return false;
    stdfs::directory_iterator it(mods, ec);
    if (ec) return fail(Error::os(ec).context("Could not list " + mods.string()));
    std::vector<stdfs::path> jars;
    for (; it != stdfs::directory_iterator(); it.increment(ec)) {
        if (ec) return fail(Error::os(ec).context("Could not list " + mods.string()));
        const auto status = it->symlink_status(ec);
        if (ec) return fail(Error::os(ec).context("Could not read " + it->path().string()));
        if (stdfs::is_regular_file(status) && has_jar_extension(it->path().filename().string())) jars.push_back(it->path());
    }
    std::sort(jars.begin(), jars.end());
    for (const auto& jar : jars)
        if (validate_runtime_component(jar, "fabric-api")) return true;
    return false;
}

Result<std::vector<stdfs::path>> runtime_mod_paths(const paths::AppPaths& paths, std::string_view profile_id,
                                                   std::string_view minecraft_version, std::string_view loader,
                                                   bool web_ui_wanted) {
    std::vector<stdfs::path> out;
    const auto target = find_target(parse_targets(builtin_targets_document()), minecraft_version, loader);
    if (!target) return out;
    const auto jar = installed_jar(paths, *target);
    std::error_code ec;
    if (!stdfs::is_regular_file(jar, ec)) return out;
    SKERRY_CHECK(validate_companion_jar(jar));
    out.push_back(jar);
    if (web_ui_wanted && !webosr_runtime_complete(runtime_dir(paths.components_dir, target->minecraft_version)))
        return std::vector<stdfs::path>{};
    SKERRY_TRY(own, find_installed_fabric_api(paths.profiles_dir, profile_id));
    if (own) return out;
    const auto fabric_api = fabric_api_component_path(paths.components_dir, *target);
    if (stdfs::is_regular_file(fabric_api, ec)) {
        SKERRY_CHECK(validate_runtime_component(fabric_api, "fabric-api"));
        out.push_back(fabric_api);
    }
    return out;
}

}  // namespace skerryclient_lib::companion
