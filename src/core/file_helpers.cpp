#include "core/file_helpers.hpp"

#include <functional>
#include <set>

#include "base/text.hpp"
#include "transfer/part_file.hpp"

namespace skerryclient_lib::commands {

namespace {

// Depth-first over `root` and everything below it, never through a symbolic link nor into a folder
// of `left_out`. Entries that cannot be read are skipped; `visit` gets each path with its own (not
// followed) status.
void walk_without_links(const stdfs::path& root,
                        const std::function<void(const stdfs::path&, const stdfs::file_status&)>& visit,
                        const std::set<stdfs::path>& left_out = {}) {
    std::error_code ec;
    stdfs::file_status root_status = stdfs::symlink_status(root, ec);
    if (ec || !stdfs::exists(root_status)) return;
    visit(root, root_status);
    if (!stdfs::is_directory(root_status)) return;
    std::vector<stdfs::path> pending{root};
    while (!pending.empty()) {
        stdfs::path dir = std::move(pending.back());
        pending.pop_back();
        std::vector<stdfs::path> subdirs;
        stdfs::directory_iterator it(dir, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            std::error_code status_ec;
            stdfs::file_status status = it->symlink_status(status_ec);
            if (status_ec) continue;
            if (stdfs::is_directory(status) && left_out.contains(it->path().lexically_normal())) continue;
            visit(it->path(), status);
            if (stdfs::is_directory(status)) subdirs.push_back(it->path());
        }
        ec.clear();
        // Reverse so that the first subdirectory read is the first walked.
        pending.insert(pending.end(), subdirs.rbegin(), subdirs.rend());
    }
}

bool is_partial_download(const stdfs::path& path) {
    std::string name = text::from_utf8_lossy(path.filename().native());
    return name.ends_with(".part") || name.ends_with(".tmp");
}

}  // namespace

std::uint64_t directory_size(const stdfs::path& dir) {
    std::uint64_t total = 0;
    walk_without_links(dir, [&](const stdfs::path& path, const stdfs::file_status& status) {
        if (!stdfs::is_regular_file(status)) return;
        std::error_code ec;
        auto size = stdfs::file_size(path, ec);
        if (!ec) total += size;
    });
    return total;
}

std::size_t remove_partial_downloads(const stdfs::path& default_game_dir, const stdfs::path& temp_dir,
                                     const std::vector<stdfs::path>& left_out) {
    std::set<stdfs::path> skipped;
    for (const auto& dir : left_out) skipped.insert(dir.lexically_normal());
    std::size_t removed = 0;
    for (const auto& root : {default_game_dir, temp_dir}) {
        if (skipped.contains(root.lexically_normal())) continue;
        walk_without_links(
            root,
            [&](const stdfs::path& path, const stdfs::file_status& status) {
                if (!stdfs::is_regular_file(status) || !is_partial_download(path)) return;
                // A download still at work holds its part file: its Resume goes on from it.
                if (part_file::remove_unheld(path)) ++removed;
            },
            skipped);
    }
    return removed;
}

}  // namespace skerryclient_lib::commands
