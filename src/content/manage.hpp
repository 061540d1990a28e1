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

Result<Json> remove(const paths::AppPaths& paths, std::string_view profile_id, const RemovalRequest& request);

Result<Json> updates(const paths::AppPaths& paths, std::string_view profile_id, std::string_view kind,
                     const std::optional<std::string>& world);

}  // namespace skerryclient_lib::content
