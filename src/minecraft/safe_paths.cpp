#include "minecraft/safe_paths.hpp"

#include <fmt/format.h>

namespace skerryclient_lib::minecraft {

bool is_safe_component(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool is_safe_relative_path(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        if (!is_safe_component(path.substr(start, end - start))) return false;
        start = end + 1;
    }
    return true;
}

bool is_sha1_hex(std::string_view text) {
    if (text.size() != 40) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

Result<void> check_component(std::string_view what, std::string_view name) {
    if (!is_safe_component(name)) return fail(fmt::format("Invalid {}: {}", what, name));
    return {};
}

Result<void> check_version_id(std::string_view version_id) { return check_component("version id", version_id); }

}  // namespace skerryclient_lib::minecraft
