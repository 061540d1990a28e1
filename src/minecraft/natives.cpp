/*
 * Selects the native JARs that apply to this machine, checks their entry names and unpacks them
 * into one folder per version. plan_natives decides what to fetch and where it goes;
 * unpack_natives then needs every planned JAR on disk, because it checks them all before it
 * empties the folder. install_natives joins the two halves with the downloads in between.
 */
#include "minecraft/natives.hpp"

#include <fmt/format.h>

#include "base/archive.hpp"
#include "minecraft/download.hpp"
#include "minecraft/library_paths.hpp"
#include "minecraft/rules.hpp"
#include "minecraft/safe_paths.hpp"

namespace skerryclient_lib::minecraft {

namespace {

std::string with_slashes(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

// A name ending in either kind of slash is a directory. Prefixes are compared after backslashes
// became slashes, so "META-INF\x" is left out like "META-INF/x"; exclude prefixes must therefore
// use forward slashes, and case counts.
bool is_extracted(std::string_view raw_name, const std::vector<std::string>& exclude) {
    if (raw_name.empty() || raw_name.back() == '/' || raw_name.back() == '\\') return false;
    const std::string name = with_slashes(raw_name);
    if (name.starts_with("META-INF/")) return false;
    for (const auto& prefix : exclude)
        if (name.starts_with(prefix)) return false;
    return true;
}

// Every entry name, directories included, after backslashes became slashes.
Result<void> check_entries(const NativeJar& native) {
    auto entries = archive::list_zip(native.jar);
    if (!entries) return fail("Could not read a Minecraft native library", entries.error());
    for (const auto& entry : *entries) {
        const std::string name = with_slashes(entry.name);
        if (name.find('\0') != std::string::npos || !archive::safe_entry_path(name))
            return fail(fmt::format("Minecraft native library {} holds an unsafe entry: {}", native.jar.string(), name));
        // A link fails the JAR only if it would be unpacked, so one under "META-INF/" passes. The
        // name test above applies to skipped entries too.
        if (entry.is_symlink && is_extracted(entry.name, native.exclude))
            return fail(fmt::format("Minecraft native library {} holds a link: {}", native.jar.string(), name));
    }
    return {};
}

}  // namespace

Result<std::vector<NativeJar>> plan_natives(const std::filesystem::path& game_dir, const std::vector<Library>& libraries,
                                            std::string_view version_id) {
    SKERRY_CHECK(check_version_id(version_id));
    std::vector<NativeJar> jars;
    for (const Library& library : libraries) {
        if (!library_allowed(library)) continue;
        SKERRY_TRY(native, native_artifact_for_library(library));
        if (!native) continue;
        jars.push_back(NativeJar{native->file, game_dir / "libraries" / native->relative_path, library.extract.exclude});
    }
    return jars;
}

Result<std::filesystem::path> unpack_natives(const std::filesystem::path& game_dir, const std::vector<NativeJar>& jars,
                                             std::string_view version_id) {
    // The id names a folder that is about to be removed with all its contents, so it must pass
    // before natives_dir builds the path.
    SKERRY_CHECK(check_version_id(version_id));
    for (const NativeJar& native : jars) SKERRY_CHECK(check_entries(native));
    const auto dir = natives_dir(game_dir, version_id);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);  // never reused: every preparation starts empty
    SKERRY_CHECK(create_dirs(dir));
    for (const NativeJar& native : jars) {
        // No value leaves the entry out; otherwise the returned name is its place under dir, which
        // all the JARs share.
        archive::Placement place = [&native](std::string_view name) -> std::optional<std::string> {
            if (!is_extracted(name, native.exclude)) return std::nullopt;
            return with_slashes(name);
        };
        auto written = archive::extract_zip(native.jar, dir, place);
        if (!written) return fail("Could not read a Minecraft native library", written.error());
    }
    return dir;
}

Result<std::filesystem::path> install_natives(http::Client& client, const std::filesystem::path& game_dir,
                                              const std::vector<Library>& libraries, std::string_view version_id) {
    SKERRY_TRY(jars, plan_natives(game_dir, libraries, version_id));
    for (const NativeJar& native : jars) {
        SKERRY_CHECK(ensure_download_url(client, native.file.url, native.file.sha1, native.file.size, native.jar));
        // Checking right after each download stops at a bad JAR before the next is fetched.
        // unpack_natives checks again, since it also serves callers that fetch the JARs
        // themselves.
        SKERRY_CHECK(check_entries(native));
    }
    return unpack_natives(game_dir, jars, version_id);
}

}  // namespace skerryclient_lib::minecraft
