/*
 * Works out which loader versions a game directory holds by looking at its folders. An exact
 * version becomes one profile path to test, while a blank or "latest" one leads to a scan of
 * versions/, where NamePattern decides which folder names belong to the loader and Minecraft
 * version. Names are lowered for matching, but files are looked up under the name as found on
 * disk. The download estimate asks for an installed version first and turns to the network only
 * when there is none.
 */
#include "loaders/installed.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "base/text.hpp"
#include "loaders/loader_http.hpp"
#include "loaders/loader_names.hpp"
#include "loaders/versions.hpp"
#include "minecraft/download.hpp"
#include "minecraft/safe_paths.hpp"
#include "transfer/api_request.hpp"

namespace skerryclient_lib::loaders {

namespace {

bool regular_file_at(const stdfs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Takes the name exactly as the directory gave it, because a lowered or repaired name may not
// exist on a file system that tells case apart.
bool holds_own_profile(const stdfs::path& versions, const std::string& raw_name) {
    return regular_file_at(versions / raw_name / (raw_name + ".json"));
}

// What a loader's folder names look like for one Minecraft version (all lower case).
struct NamePattern {
    std::string loader;
    std::string forge_prefix;                    // "{mc}-forge-"
    std::string fabric_suffix;                   // "-{mc}"
    std::optional<std::string> neoforge_prefix;  // "20.4."

    // Minecraft 1.20.1 gives "1.20.1-forge-" and "-1.20.1". When there is no NeoForge prefix for
    // the version, the optional stays empty and no NeoForge folder matches.
    NamePattern(std::string_view minecraft_version, std::string loader_name)
        : loader(std::move(loader_name)) {
        const std::string mc = text::ascii_lower(minecraft_version);
        forge_prefix = mc + "-forge-";
        fabric_suffix = "-" + mc;
        // The namespace must be spelled out, since the member of the same name hides the function
        // here.
        neoforge_prefix = loaders::neoforge_prefix(mc);
    }

    // Any folder of the loader and Minecraft version (the start and end tested apart).
    bool matches(std::string_view lower) const {
        // Looser than version_of: a bare "1.20.1-forge-" with no loader version after it still
        // matches here.
        if (loader == "forge") return lower.starts_with(forge_prefix);
        if (loader == "fabric") return lower.starts_with("fabric-loader-") && lower.ends_with(fabric_suffix);
        if (loader == "neoforge")
            return neoforge_prefix && lower.starts_with("neoforge-") &&
                   lower.substr(9).starts_with(*neoforge_prefix);
        return false;
    }

    // The loader version a folder name holds, when it holds a non-empty one.
    std::optional<std::string> version_of(std::string_view lower) const {
        // The version is cut from a lowered name and so comes back in lower case. For Forge,
        // "1.20.1-forge-47.2.0" gives "47.2.0".
        constexpr std::string_view fabric_start = "fabric-loader-";
        if (loader == "forge") {
            if (lower.size() > forge_prefix.size() && lower.starts_with(forge_prefix))
                return std::string(lower.substr(forge_prefix.size()));
        } else if (loader == "fabric") {
            // The size test keeps start and end from sharing a dash. "fabric-loader-0.15.7-1.20.1"
            // has 27 characters, and 27 - 14 - 7 leaves the 6 of "0.15.7"; "fabric-loader-1.20.1"
            // has only 20, not more than 21, and holds no version.
            if (lower.size() > fabric_start.size() + fabric_suffix.size() &&
                lower.starts_with(fabric_start) && lower.ends_with(fabric_suffix))
                return std::string(lower.substr(fabric_start.size(),
                                                lower.size() - fabric_start.size() - fabric_suffix.size()));
        } else if (loader == "neoforge") {
            // 9 is the length of "neoforge-". The Minecraft-derived prefix is part of the loader
            // version and is kept: "neoforge-20.4.80" gives "20.4.80".
            if (lower.starts_with("neoforge-") && lower.size() > 9 && neoforge_prefix &&
                lower.substr(9).starts_with(*neoforge_prefix))
                return std::string(lower.substr(9));
        }
        return std::nullopt;
    }
};

bool is_given(const std::optional<std::string>& version) {
    return version && !text::trim(*version).empty();
}

}  // namespace

bool profile_installed(const stdfs::path& game_dir, std::string_view minecraft_version,
                       std::string_view loader, std::string_view loader_version) {
    auto id = version_id(minecraft_version, loader, loader_version);
    // Tested before the path is built, so an id with separators in it never leads to a lookup
    // outside versions/.
    if (!id || !minecraft::is_safe_component(*id)) return false;
    return regular_file_at(game_dir / "versions" / *id / (*id + ".json"));
}

bool is_version_installed(const stdfs::path& game_dir, std::string_view minecraft_version,
                          std::string_view loader) {
    const NamePattern pattern(minecraft_version, normalise_name(loader));
    const stdfs::path versions = game_dir / "versions";
    std::error_code ec;
    stdfs::directory_iterator it(versions, ec);
    // A game directory without a versions folder ends up here too and simply has nothing
    // installed.
    if (ec) return false;
    // increment(ec) reports a failure through ec instead of throwing; the scan then ends, and only
    // folders seen before it count.
    for (; it != stdfs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string raw = it->path().filename().native();
        if (!holds_own_profile(versions, raw)) continue;
        if (pattern.matches(text::ascii_lower(text::from_utf8_lossy(raw)))) return true;
    }
    return false;
}

bool installed_version(const stdfs::path& game_dir, std::string_view minecraft_version,
                       std::string_view loader, const std::optional<std::string>& loader_version) {
    const std::string name = normalise_name(loader);
    if (is_given(loader_version)) {
        const std::string_view trimmed = text::trim(*loader_version);
        // "latest" is answered from the disk alone: any installed version satisfies it, even if a
        // newer one has been released.
        if (is_latest(trimmed)) return is_version_installed(game_dir, minecraft_version, name);
        return profile_installed(game_dir, minecraft_version, name, trimmed);
    }
    return is_version_installed(game_dir, minecraft_version, name);
}

std::optional<std::string> resolved_installed_version(const stdfs::path& game_dir,
                                                      std::string_view minecraft_version,
                                                      std::string_view loader,
                                                      const std::optional<std::string>& loader_version) {
    const std::string name = normalise_name(loader);
    if (name != "forge" && name != "neoforge" && name != "fabric") return std::nullopt;
    if (is_given(loader_version)) {
        const std::string trimmed(text::trim(*loader_version));
        // A given version that is not installed does not end the search. It falls through to the
        // scan, so the result can be another version than the one asked for, and callers should
        // use what is returned.
        if (!is_latest(trimmed) && profile_installed(game_dir, minecraft_version, name, trimmed))
            return trimmed;
    }

    const NamePattern pattern(minecraft_version, name);
    const stdfs::path versions = game_dir / "versions";
    std::error_code ec;
    stdfs::directory_iterator it(versions, ec);
    if (ec) return std::nullopt;
    std::vector<std::pair<stdfs::file_time_type, std::string>> found;
    for (; it != stdfs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code type_ec;
        // symlink_status looks at the entry itself, so a link to a version folder is passed over
        // in this scan.
        if (it->symlink_status(type_ec).type() != stdfs::file_type::directory || type_ec) continue;
        const std::string raw = it->path().filename().native();
        auto version = pattern.version_of(text::ascii_lower(text::from_utf8_lossy(raw)));
        if (!version || !holds_own_profile(versions, raw)) continue;
        std::error_code time_ec;
        auto modified = stdfs::last_write_time(it->path(), time_ec);
        // A folder whose time cannot be read has no place in the order and is left out.
        if (time_ec) continue;
        found.emplace_back(modified, std::move(*version));
    }
    // Newest first; folders with equal times keep the order in which the directory listed them. A
    // folder's time moves when entries are added, removed or renamed in it, not when its profile
    // is edited in place.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    if (found.empty()) return std::nullopt;
    return found.front().second;
}

Result<std::uint64_t> estimate_download_bytes(const stdfs::path& game_dir, std::string_view minecraft_version,
                                              std::string_view loader,
                                              const std::optional<std::string>& loader_version) {
    // 0 here means nothing is left to download; further down it can also mean that the server
    // announced no length.
    if (installed_version(game_dir, minecraft_version, loader, loader_version)) return 0;
    std::string version;
    if (is_given(loader_version) && !is_latest(*loader_version)) {
        version = *loader_version;
    } else {
        auto listed = versions(minecraft_version, loader);
        if (!listed || listed->empty())
            return fail("No " + std::string(loader) + " version is available for Minecraft " +
                        std::string(minecraft_version));
        version = listed->front();
    }

    // The loader name is matched as given here: "Fabric" is not a loader this estimate knows.
    std::string url;
    if (loader == "none" || loader == "vanilla") return 0;
    if (loader == "forge")
        url = forge_installer_url(minecraft_version, version);
    else if (loader == "fabric")
        url = fabric_profile_url(minecraft_version, version);
    else if (loader == "neoforge")
        url = neoforge_installer_url(version);
    else
        return fail("Unsupported mod loader: " + std::string(loader));

    http::Client client(loader_client_options());
    http::Request request;
    request.url = url;
    std::optional<std::uint64_t> length;
    // Marks the failure that the head callback returns on purpose to end the transfer before the
    // body. It is recognised afterwards by its message, so the text must differ from that of real
    // errors.
    const std::string stop = "body not needed";
    auto response = api_request::stream(
        client, request, [](std::string_view) -> Result<void> { return {}; },
        [&](const http::Response& head) -> Result<void> {
            // An error status is returned as a real failure, so the length of an error page is
            // never taken for the size of the loader's file.
            if (head.status >= 400) return fail(minecraft::status_error(head.status, url));
            length = head.content_length;
            return fail(stop);  // only the announced length is wanted
        });
    if (response) {
        if (response->status >= 400) return fail(minecraft::status_error(response->status, url));
        return response->content_length.value_or(0);
    }
    // A cancel meanwhile answers as itself, even after the head came.
    if (response.error().message() == stop) return length.value_or(0);
    return fail(response.error());
}

}  // namespace skerryclient_lib::loaders
