#include "base/file_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace skerryclient_lib {

Result<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(Error::os(errno));
        }
        if (n == 0) return fail(Error::os(EIO));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Result<int> open_fresh_file(const std::filesystem::path& path, mode_t mode) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail(Error::os(errno));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return fail(Error::os(errno));
    return fd;
}

Result<void> write_fresh_file(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    SKERRY_TRY(fd, open_fresh_file(path, mode));
    if (auto written = write_all(fd, bytes); !written) {
        ::close(fd);
        return written;
    }
    if (::close(fd) != 0) return fail(Error::os(errno));
    return {};
}

}  // namespace skerryclient_lib
