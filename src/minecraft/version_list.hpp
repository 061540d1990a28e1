#pragma once
// The versions the game's metadata service offers, and those installed in a game directory.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::models {

struct InstalledVersion {
    std::string id;
    std::string type{"release"};
    std::optional<std::string> release_time;
    bool installed{true};

    OrderedJson to_json() const;
};

}  // namespace skerryclient_lib::models

namespace skerryclient_lib::minecraft {

// The manifest document as the service sends it.
Result<Json> version_manifest();

// Every folder of versions/ that holds its {id}.jar, with its type and release time from the
// manifest when that can be fetched, newest release first. Never fails.
std::vector<models::InstalledVersion> installed_versions(const std::filesystem::path& game_dir);
// The same from a manifest already at hand (an empty object when it could not be fetched).
std::vector<models::InstalledVersion> installed_versions(const std::filesystem::path& game_dir, const Json& manifest);

}  // namespace skerryclient_lib::minecraft
