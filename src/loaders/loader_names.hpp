#pragma once
// Loader names, the "latest" marker and the version profile ids that installers leave under
// versions/.
#include <optional>
#include <string>
#include <string_view>

namespace skerryclient_lib::loaders {

// The loader version taken when a profile names none.
std::string default_loader_version();

// Unicode white space trimmed, A-Z lowered.
std::string normalise_name(std::string_view loader);

// "latest" in any ASCII letter case, compared as given (not trimmed).
bool is_latest(std::string_view version);
// Absent, empty, white space only or "latest": the caller settles the version from the list.
bool needs_settling(const std::optional<std::string>& version);

// "1.20.1-forge-47.2.0", "neoforge-20.4.237", "fabric-loader-0.15.7-1.20.1"; nothing for any
// other (already lower-cased) loader name.
std::optional<std::string> version_id(std::string_view minecraft_version, std::string_view loader,
                                      std::string_view loader_version);

}  // namespace skerryclient_lib::loaders
