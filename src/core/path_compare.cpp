/*
 * Compares paths as lists of components, without touching the disk, so symbolic links are not
 * resolved and letter case counts.
 */
#include "core/path_compare.hpp"

#include <vector>

namespace skerryclient_lib::paths {

namespace {

std::vector<std::filesystem::path> components(const std::filesystem::path& p) {
    std::vector<std::filesystem::path> out;
    for (const auto& part : p) {
        // A trailing separator yields an empty part. A leading "." stays: "a/./b/" becomes {a, b},
        // but "./a" becomes {., a}.
        if (part.empty() || (part == "." && !out.empty())) continue;
        out.push_back(part);
    }
    return out;
}

}  // namespace

bool same_components(const std::filesystem::path& a, const std::filesystem::path& b) {
    return components(a) == components(b);
}

bool starts_with_components(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    const auto in = components(inner);
    const auto out = components(outer);
    // Guards the indexing below. Whole components must match, so "/a/bc" is not below "/a/b".
    if (out.size() > in.size()) return false;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (in[i] != out[i]) return false;
    return true;
}

}  // namespace skerryclient_lib::paths
