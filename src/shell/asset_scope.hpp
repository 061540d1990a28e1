#pragma once
// Which local files the "asset" scheme may serve: glob patterns over absolute paths with the
// placeholders "$HOME/Library/Application Support", "$APPDATA" and "$RESOURCE" replaced by this
// machine's folders.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace skerryclient_lib::shell {

struct ScopeFolders {
    std::filesystem::path application_support;  // stands in for "$HOME/Library/Application Support"
    std::filesystem::path app_data;             // "$APPDATA"
    std::filesystem::path resource;             // "$RESOURCE"
};

// "*" matches within one path segment, "**" across segments.
bool glob_match(std::string_view pattern, std::string_view text);

class AssetScope {
public:
    AssetScope(const std::vector<std::string>& patterns, const ScopeFolders& folders);
    // The path is made absolute and resolved (symbolic links, "..") before matching, so a path
    // cannot leave an allowed folder by its spelling.
    bool allows(const std::filesystem::path& path) const;
    const std::vector<std::string>& patterns() const { return patterns_; }

private:
    std::vector<std::string> patterns_;
};

}  // namespace skerryclient_lib::shell
