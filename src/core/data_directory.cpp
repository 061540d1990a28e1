#include "core/data_directory.hpp"

#include <system_error>
#include <utility>
#include <vector>

namespace skerryclient_lib::paths {

Result<void> clear_root(const AppPaths& paths) {
    // Listed first, so the folder does not change while it is read.
    std::vector<std::pair<stdfs::path, stdfs::file_type>> entries;
    std::error_code ec;
    stdfs::directory_iterator it(paths.root, ec);
    if (ec) return fail(Error::os(ec));
    for (const stdfs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return fail(Error::os(ec));
        const auto type = it->symlink_status(ec).type();
        if (ec) return fail(Error::os(ec));
        entries.emplace_back(it->path(), type);
    }
    if (ec) return fail(Error::os(ec));
    for (const auto& [path, type] : entries) {
        // A link is unlinked, never followed: a linked folder elsewhere survives.
        if (type == stdfs::file_type::directory)
            stdfs::remove_all(path, ec);
        else
            stdfs::remove(path, ec);
        if (ec) return fail(Error::os(ec));
    }
    return paths.ensure();
}

}  // namespace skerryclient_lib::paths
