#pragma once
// The first-run preparation behind the start page: folders, the companion JARs and their
// start-up update, Java 25, the renderer files and one settings read, with "bootstrap-progress".
#include <filesystem>
#include <optional>
#include <string>

#include "base/events.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "core/paths.hpp"

namespace skerryclient_lib::commands {

Result<Json> run_bootstrap(EventSink& events, const paths::AppPaths& paths, const std::filesystem::path& resource_root,
                           const std::optional<std::string>& api_base);

}  // namespace skerryclient_lib::commands
