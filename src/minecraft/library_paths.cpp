/*
 * Turns library entries and ids into paths, and library entries into the downloads that fill them.
 * Maven coordinates are split into parts and put together again by build_path, which maven_path
 * and native_library_path share. artifact_for_library and native_artifact_for_library prefer the
 * path given in a download entry, fall back to the coordinate when it is blank, and pass either
 * result through check_library_path. The functions that take a game directory join ids and hashes
 * as given, so callers must check those first.
 */
#include "minecraft/library_paths.hpp"

#include <fmt/format.h>

#include <vector>

#include "config/endpoints.hpp"
#include "minecraft/rules.hpp"
#include "minecraft/safe_paths.hpp"

namespace skerryclient_lib::minecraft {

namespace {

// The parts and extension are views into the text given to split_coordinate, which must outlive
// them.
struct Coordinate {
    std::vector<std::string_view> parts;
    std::string_view extension{"jar"};
};

// The extension is cut off first, then the rest is split at each colon: "a.b:c:1.0:x@zip" gives
// a.b, c, 1.0 and x with extension zip. Empty parts are kept for the callers to reject.
Coordinate split_coordinate(std::string_view text) {
    Coordinate c;
    if (auto at = text.rfind('@'); at != std::string_view::npos) {
        c.extension = text.substr(at + 1);
        text = text.substr(0, at);
    }
    std::size_t start = 0;
    while (true) {
        auto colon = text.find(':', start);
        c.parts.push_back(text.substr(start, colon == std::string_view::npos ? colon : colon - start));
        if (colon == std::string_view::npos) break;
        // After a trailing colon start equals text.size(), where substr is still valid and gives
        // an empty part, so "a:b:" has three parts.
        start = colon + 1;
    }
    return c;
}

std::string group_dirs(std::string_view group) {
    std::string out(group);
    for (char& ch : out)
        if (ch == '.') ch = '/';
    return out;
}

// Only the dots of the group become folders. Group a.b, artifact c, version 1.0, classifier x and
// extension jar give a/b/c/1.0/c-1.0-x.jar; an empty classifier drops its dash as well.
std::string build_path(std::string_view group, std::string_view artifact, std::string_view version,
                       std::string_view classifier, std::string_view extension) {
    std::string file = classifier.empty() ? fmt::format("{}-{}.{}", artifact, version, extension)
                                          : fmt::format("{}-{}-{}.{}", artifact, version, classifier, extension);
    return fmt::format("{}/{}/{}/{}", group_dirs(group), artifact, version, file);
}

bool is_blank(std::string_view s) { return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

std::string slashes(std::string_view path) {
    std::string out(path);
    for (char& ch : out)
        if (ch == '\\') ch = '/';
    return out;
}

Result<void> check_library_path(std::string_view path) {
    if (!is_safe_relative_path(path)) return fail(fmt::format("Unsafe library path: {}", path));
    return {};
}

}  // namespace

Result<std::string> maven_path(std::string_view coordinate) {
    Coordinate c = split_coordinate(coordinate);
    if (c.parts.size() < 3 || c.parts.size() > 4 || c.parts[0].empty() || c.parts[1].empty() || c.parts[2].empty())
        return fail("Invalid library coordinate");
    std::string_view classifier = c.parts.size() == 4 ? c.parts[3] : std::string_view{};
    return build_path(c.parts[0], c.parts[1], c.parts[2], classifier, c.extension);
}

Result<std::string> native_library_path(std::string_view coordinate, std::string_view classifier) {
    Coordinate c = split_coordinate(coordinate);
    // There is no upper limit as in maven_path, since parts after the third are passed over in
    // favour of the classifier argument.
    if (c.parts.size() < 3 || c.parts[0].empty() || c.parts[1].empty() || c.parts[2].empty())
        return fail("Invalid native library coordinate");
    return build_path(c.parts[0], c.parts[1], c.parts[2], classifier, c.extension);
}

Result<LibraryArtifact> artifact_for_library(const Library& library) {
    LibraryArtifact out;
    if (library.downloads.artifact) {
        out.file = *library.downloads.artifact;
        // When the listed path is blank only relative_path is filled in, so callers must place the
        // file by relative_path and not by file.path.
        if (!is_blank(out.file.path)) {
            out.relative_path = out.file.path;
        } else {
            SKERRY_TRY(path, maven_path(library.name));
            out.relative_path = std::move(path);
        }
    } else {
        SKERRY_TRY(path, maven_path(library.name));
        // A blank repository URL means the default library host. The slash added below keeps the
        // base and the path from running together.
        std::string base = is_blank(library.url) ? endpoints::base("libraries") : library.url;
        if (base.empty() || base.back() != '/') base += '/';
        out.file.url = base + slashes(path);
        out.file.path = path;
        out.relative_path = std::move(path);
    }
    SKERRY_CHECK(check_library_path(out.relative_path));
    return out;
}

bool has_own_artifact(const Library& library) {
    // A library with neither an artifact nor classifiers still counts as having its own JAR,
    // located through its name.
    return library.downloads.artifact.has_value() || library.downloads.classifiers.empty();
}

std::optional<std::string> native_classifier(const Library& library) {
    auto it = library.natives.find(std::string(kNativesOs));
    if (it == library.natives.end()) return std::nullopt;
    std::string classifier = it->second;
    static constexpr std::string_view kArch = "${arch}";
    // The position moves past the inserted text, so the search goes on behind it and every
    // placeholder is filled once.
    for (auto pos = classifier.find(kArch); pos != std::string::npos; pos = classifier.find(kArch, pos))
        classifier.replace(pos, kArch.size(), kNativesArch), pos += kNativesArch.size();
    return classifier;
}

Result<std::optional<LibraryArtifact>> native_artifact_for_library(const Library& library) {
    auto classifier = native_classifier(library);
    if (!classifier) return std::nullopt;
    auto entry = library.downloads.classifiers.find(*classifier);
    // A classifier named under "natives" but not listed as a download means no native JAR, not an
    // error.
    if (entry == library.downloads.classifiers.end()) return std::nullopt;
    LibraryArtifact out;
    out.file = entry->second;
    if (!is_blank(out.file.path)) {
        out.relative_path = out.file.path;
    } else {
        SKERRY_TRY(path, native_library_path(library.name, *classifier));
        out.relative_path = std::move(path);
    }
    SKERRY_CHECK(check_library_path(out.relative_path));
    return std::optional<LibraryArtifact>(std::move(out));
}

stdfs::path asset_path(const stdfs::path& game_dir, std::string_view hash) {
    std::string prefix = "00";
    // The first two bytes must be whole characters: no UTF-8 lead byte whose sequence runs past them.
    if (hash.size() >= 2) {
        auto b0 = static_cast<unsigned char>(hash[0]);
        auto b1 = static_cast<unsigned char>(hash[1]);
        // Accepts two ASCII bytes or one complete two-byte character. Hash "ab12" goes under "ab";
        // one that starts with a three-byte character goes under "00", since two bytes would cut
        // it in half.
        bool whole = (b0 < 0x80 && (b1 < 0x80)) || (b0 >= 0xC0 && b0 < 0xE0 && (b1 & 0xC0) == 0x80);
        if (whole) prefix = std::string(hash.substr(0, 2));
    }
    return game_dir / "assets" / "objects" / prefix / std::string(hash);
}

stdfs::path version_json_path(const stdfs::path& game_dir, std::string_view version_id) {
    std::string id(version_id);
    return game_dir / "versions" / id / (id + ".json");
}

stdfs::path client_jar_path(const stdfs::path& game_dir, std::string_view version_id) {
    std::string id(version_id);
    return game_dir / "versions" / id / (id + ".jar");
}

stdfs::path asset_index_path(const stdfs::path& game_dir, std::string_view index_id) {
    return game_dir / "assets" / "indexes" / (std::string(index_id) + ".json");
}

// unpack_natives removes this folder with its contents on each run, so nothing lasting may be kept
// in it.
stdfs::path natives_dir(const stdfs::path& game_dir, std::string_view version_id) {
    return game_dir / "cache" / "natives" / std::string(version_id);
}

Result<void> create_dirs(const stdfs::path& dir) {
    std::error_code ec;
    // A directory that already exists leaves ec clear, so repeated installs pass.
    stdfs::create_directories(dir, ec);
    if (ec) return fail(Error::os(ec));
    return {};
}

Result<void> create_layout(const stdfs::path& game_dir) {
    // Stops at the first failure and leaves the folders already made in place.
    for (const char* sub : {"versions", "libraries", "assets/indexes", "assets/objects", "natives"})
        SKERRY_CHECK(create_dirs(game_dir / sub));
    return {};
}

}  // namespace skerryclient_lib::minecraft
