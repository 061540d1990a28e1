#pragma once
// The running application's bundle. A macOS bundle carries its identifier and a resource folder;
// here a bundle-shaped install is the executable's parent folder ("Contents") holding a
// one-line file "bundle-identifier" and a folder "Resources":
//   <bundle>/Contents/MacOS/skerryclient
//   <bundle>/Contents/bundle-identifier
//   <bundle>/Contents/Resources/
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace skerryclient_lib::bundle {

struct Bundle {
    std::optional<std::string> identifier;  // none when the install carries no identifier
    std::filesystem::path resource_path;
};

// The bundle around an executable path.
Bundle for_executable(const std::filesystem::path& executable);

// The running program's executable (from /proc/self/exe).
Result<std::filesystem::path> current_executable();

// The bundle of the running program.
Result<Bundle> main_bundle();

}  // namespace skerryclient_lib::bundle
