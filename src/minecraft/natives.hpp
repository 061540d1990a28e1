#pragma once
// This machine's native libraries, unpacked into a fresh cache/natives/{id} for each preparation.
#include <filesystem>
#include <string_view>
#include <vector>

#include "base/http.hpp"
#include "base/result.hpp"
#include "minecraft/version_json.hpp"

namespace skerryclient_lib::minecraft {

// Fetches the native JARs of the libraries that apply here and unpacks them, leaving out
// directories, "META-INF/" and the library's "extract"."exclude" prefixes. Every JAR is fetched and
// its entry names checked before the natives folder is emptied, so a hostile entry touches nothing.
// Result: the natives folder.
Result<std::filesystem::path> install_natives(http::Client& client, const std::filesystem::path& game_dir,
                                              const std::vector<Library>& libraries, std::string_view version_id);

// The same in two halves, for installs that fetch the JARs elsewhere: what to fetch, then the
// check and the unpacking once every JAR is in place.
struct NativeJar {
    DownloadFile file;
    std::filesystem::path jar;
    std::vector<std::string> exclude;
};
Result<std::vector<NativeJar>> plan_natives(const std::filesystem::path& game_dir, const std::vector<Library>& libraries,
                                            std::string_view version_id);
Result<std::filesystem::path> unpack_natives(const std::filesystem::path& game_dir, const std::vector<NativeJar>& jars,
                                             std::string_view version_id);

}  // namespace skerryclient_lib::minecraft
