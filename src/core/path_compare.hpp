#pragma once
// Path equality and containment by components: repeated separators, "." and a trailing
// separator do not count; ".." is not resolved.
#include <filesystem>

namespace skerryclient_lib::paths {

bool same_components(const std::filesystem::path& a, const std::filesystem::path& b);
// Whether `inner` is `outer` or lies below it.
bool starts_with_components(const std::filesystem::path& inner, const std::filesystem::path& outer);

}  // namespace skerryclient_lib::paths
