#pragma once
// Where the launcher keeps its files on this machine. macOS keeps application data under
// ~/Library/Application Support; here the XDG data home plays that role.
#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace skerryclient_lib::app_dirs {

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share.
Result<std::filesystem::path> data_home();

// The folder that stands in for "~/Library/Application Support/<name>".
Result<std::filesystem::path> application_support(const std::string& name);

// The application's own data folder, named by its bundle identifier.
Result<std::filesystem::path> app_data_dir();

}  // namespace skerryclient_lib::app_dirs
