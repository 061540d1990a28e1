#pragma once
// Where a version's files live under the game directory, and which download fills each.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "minecraft/version_json.hpp"

namespace skerryclient_lib::minecraft {

namespace stdfs = std::filesystem;

struct LibraryArtifact {
    DownloadFile file;
    std::string relative_path;  // under "libraries", "/"-separated
};

// group:artifact:version[:classifier][@extension] -> group/as/dirs/artifact/version/file.
Result<std::string> maven_path(std::string_view coordinate);
// The native JAR of a coordinate for a classifier; a fourth ":" part is ignored.
Result<std::string> native_library_path(std::string_view coordinate, std::string_view classifier);
// The library's own JAR: its "downloads"."artifact", else its Maven path on its repository. A path
// that would leave the libraries folder is refused.
Result<LibraryArtifact> artifact_for_library(const Library& library);
// False for a natives-only library: it lists classifier JARs but no JAR of its own, and the
// Maven path of its name does not exist on the library host.
bool has_own_artifact(const Library& library);
// The classifier of this machine's native JAR ("natives"."osx" with "${arch}" filled), if any.
std::optional<std::string> native_classifier(const Library& library);
// The native JAR of this machine as (download, path under "libraries"); none when the library has
// no native for this machine or its classifier is not listed. A bad coordinate or unsafe path fails.
Result<std::optional<LibraryArtifact>> native_artifact_for_library(const Library& library);

// assets/objects/{first two characters}/{hash}, "00" for a hash shorter than two bytes.
stdfs::path asset_path(const stdfs::path& game_dir, std::string_view hash);
// versions/{id}/{id}.json and .jar
stdfs::path version_json_path(const stdfs::path& game_dir, std::string_view version_id);
stdfs::path client_jar_path(const stdfs::path& game_dir, std::string_view version_id);
stdfs::path asset_index_path(const stdfs::path& game_dir, std::string_view index_id);
stdfs::path natives_dir(const stdfs::path& game_dir, std::string_view version_id);

// versions, libraries, assets/indexes, assets/objects and natives, in that order.
Result<void> create_layout(const stdfs::path& game_dir);
// Creates a directory and its parents; the OS error on failure.
Result<void> create_dirs(const stdfs::path& dir);

}  // namespace skerryclient_lib::minecraft
