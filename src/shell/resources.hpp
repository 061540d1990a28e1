#pragma once
// The program's resource directory, and the start-up rule that falls back to the application
// bundle's resource path when the shell cannot name one.
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "platform/bundle.hpp"

namespace skerryclient_lib::shell {

// The install layout's resource folder: <prefix>/share/skerryclient for <prefix>/bin/<program>.
Result<std::filesystem::path> resource_dir(const std::filesystem::path& executable);

// The shell's answer when it has one; else the bundle's resource path when the bundle's identifier
// equals `app_identifier` byte for byte and "resources/companion/targets.json" below it is a
// regular file; else the shell's error.
Result<std::filesystem::path> resolve_resource_root(const Result<std::filesystem::path>& shell_dir,
                                                    const bundle::Bundle& bundle,
                                                    const std::string& app_identifier);

}  // namespace skerryclient_lib::shell
