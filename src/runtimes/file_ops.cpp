/*
 * Writes, swaps in and deletes single files, returning system errors as Results that name the
 * path, except in the quiet delete.
 */
#include "runtimes/file_ops.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/storage.hpp"

namespace skerryclient_lib::runtime_files {

Result<void> write_file(const stdfs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail(Error::os(errno).context("Could not write " + path.string()));
    // write may take fewer bytes than offered, so the loop drops what was taken and goes on. Empty
    // input skips it and leaves an empty file.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first, because close may overwrite errno.
            const int err = errno;
            ::close(fd);
            return fail(Error::os(err).context("Could not write " + path.string()));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::close(fd) != 0) return fail(Error::os(errno).context("Could not write " + path.string()));
    return {};
}

Result<void> replace_with(const stdfs::path& temp, const stdfs::path& destination) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a dangling link also counts as existing and is
    // removed.
    if (stdfs::exists(stdfs::symlink_status(destination, ec))) {
        stdfs::remove(destination, ec);
        if (ec) return fail(Error::os(ec).context("Could not replace " + destination.string()));
    }
    stdfs::rename(temp, destination, ec);
    if (!ec) return {};
    return fs::move_by_copy(temp, destination, Error::os(ec));
}

void remove_quietly(const stdfs::path& path) {
    std::error_code ec;
    stdfs::remove(path, ec);
}

}  // namespace skerryclient_lib::runtime_files
