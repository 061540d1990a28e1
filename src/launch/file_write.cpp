#include "launch/file_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace skerryclient_lib::launch {

Result<void> write_synced(const std::filesystem::path& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(Error::os(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            return fail(Error::os(e));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        int e = errno;
        ::close(fd);
        return fail(Error::os(e));
    }
    if (::close(fd) != 0) return fail(Error::os(errno));
    return {};
}

Result<void> write_replacing(const std::filesystem::path& path, std::string_view bytes) {
    auto temp = path;
    temp += ".skerryclient.part";
    if (auto w = write_synced(temp, bytes); !w) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        return w;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        return fail(Error::os(ec));
    }
    return {};
}

}  // namespace skerryclient_lib::launch
