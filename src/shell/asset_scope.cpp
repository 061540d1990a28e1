#include "shell/asset_scope.hpp"

#include <system_error>

namespace skerryclient_lib::shell {

namespace stdfs = std::filesystem;

bool glob_match(std::string_view p, std::string_view t) {
    if (p.empty()) return t.empty();
    if (p.starts_with("**")) {
        auto rest = p.substr(2);
        for (std::size_t i = 0; i <= t.size(); ++i)
            if (glob_match(rest, t.substr(i))) return true;
        return false;
    }
    if (p[0] == '*') {
        auto rest = p.substr(1);
        for (std::size_t i = 0; i <= t.size(); ++i) {
            if (glob_match(rest, t.substr(i))) return true;
            if (i < t.size() && t[i] == '/') break;
        }
        return false;
    }
    return !t.empty() && p[0] == t[0] && glob_match(p.substr(1), t.substr(1));
}

namespace {

std::string resolved(const stdfs::path& path) {
    std::error_code ec;
    auto out = stdfs::weakly_canonical(stdfs::absolute(path, ec), ec);
    return ec ? std::string() : out.string();
}

// An unknown folder leaves the placeholder in place (the pattern is then dropped): an empty path
// would otherwise resolve to the working directory.
std::string substitute(std::string pattern, std::string_view placeholder, const stdfs::path& folder) {
    if (!pattern.starts_with(placeholder) || folder.empty()) return pattern;
    std::string base = resolved(folder);
    if (base.empty()) return pattern;
    return base + pattern.substr(placeholder.size());
}

}  // namespace

AssetScope::AssetScope(const std::vector<std::string>& patterns, const ScopeFolders& folders) {
    for (auto p : patterns) {
        p = substitute(p, "$HOME/Library/Application Support", folders.application_support);
        p = substitute(p, "$APPDATA", folders.app_data);
        p = substitute(p, "$RESOURCE", folders.resource);
        // An unresolved placeholder or folder must never widen the scope.
        if (p.starts_with("$") || p.starts_with("/**") || !p.starts_with("/")) continue;
        patterns_.push_back(std::move(p));
    }
}

bool AssetScope::allows(const stdfs::path& path) const {
    if (!path.is_absolute()) return false;
    std::string target = resolved(path);
    if (target.empty()) return false;
    for (const auto& p : patterns_)
        if (glob_match(p, target)) return true;
    return false;
}

}  // namespace skerryclient_lib::shell
