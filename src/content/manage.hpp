#pragma once
// Removing installed content and looking for newer releases of it.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "core/paths.hpp"

namespace skerryclient_lib::content {

struct RemovalRequest {
    std::string slug;
    std::string kind;
    std::string provider;
    std::optional<std::string> world;
};

// Whether the request names a record entry.
bool removal_matches(const Json& entry, const RemovalRequest& request);

// Whether a file (relative to the game directory) is still carried by an item that stays.
using CarriedElsewhere = std::function<bool(std::string_view relative)>;

// Keeps (true) or drops (false) one record entry; a dropped entry's files are deleted and noted,
// except those another item still carries, which stay and are in neither list.
bool remove_entry_files(const Json& entry, const RemovalRequest& request, const std::filesystem::path& game_dir,
                        const CarriedElsewhere& carried_elsewhere, std::vector<std::string>& removed,
                        std::vector<std::string>& preserved);

Result<Json> remove(const paths::AppPaths& paths, std::string_view profile_id, const RemovalRequest& request);

Result<Json> updates(const paths::AppPaths& paths, std::string_view profile_id, std::string_view kind,
                     const std::optional<std::string>& world);

}  // namespace skerryclient_lib::content
