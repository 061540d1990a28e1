#include "transfer/part_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/file_write.hpp"

namespace skerryclient_lib::part_file {

namespace {

bool same_file(int fd, const stdfs::path& path) {
    struct stat open_one {
    }, named{};
    return ::fstat(fd, &open_one) == 0 && ::lstat(path.c_str(), &named) == 0 && open_one.st_nlink > 0 &&
           open_one.st_dev == named.st_dev && open_one.st_ino == named.st_ino;
}

}  // namespace

Result<PartFile> PartFile::create(const stdfs::path& path, mode_t mode) {
    PartFile part(path, mode);
    SKERRY_CHECK(part.open());
    return part;
}

Result<void> PartFile::open() {
    // A sweep can delete a just-created file before the lock is taken; then start over.
    for (int attempt = 0; attempt < 3; ++attempt) {
        close_all();
        SKERRY_TRY(fd, open_fresh_file(path_, mode_));
        fd_ = fd;
        lock_fd_ = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (lock_fd_ < 0) {
            if (errno == ENOENT) continue;
            return fail(Error::os(errno));
        }
        if (::flock(lock_fd_, LOCK_EX) != 0) return fail(Error::os(errno));
        struct stat written {
        }, locked{};
        if (::fstat(fd_, &written) != 0 || ::fstat(lock_fd_, &locked) != 0) return fail(Error::os(errno));
        if (locked.st_nlink > 0 && written.st_dev == locked.st_dev && written.st_ino == locked.st_ino &&
            same_file(lock_fd_, path_))
            return {};
    }
    close_all();
    return fail(Error::os(ENOENT));
}

void PartFile::close_all() noexcept {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (lock_fd_ >= 0) ::close(std::exchange(lock_fd_, -1));
}

PartFile::PartFile(PartFile&& other) noexcept
    : path_(std::move(other.path_)),
      mode_(other.mode_),
      fd_(std::exchange(other.fd_, -1)),
      lock_fd_(std::exchange(other.lock_fd_, -1)),
      kept_(std::exchange(other.kept_, true)) {}

PartFile& PartFile::operator=(PartFile&& other) noexcept {
    if (this != &other) {
        drop();
        path_ = std::move(other.path_);
        mode_ = other.mode_;
        fd_ = std::exchange(other.fd_, -1);
        lock_fd_ = std::exchange(other.lock_fd_, -1);
        kept_ = std::exchange(other.kept_, true);
    }
    return *this;
}

PartFile::~PartFile() {
    drop();
}

void PartFile::drop() noexcept {
    // Only this file goes: one a later download made at the name is not ours to remove.
    if (!kept_ && lock_fd_ >= 0 && same_file(lock_fd_, path_)) ::unlink(path_.c_str());
    close_all();
}

Result<void> PartFile::write(std::string_view bytes) {
    if (fd_ < 0) return fail(Error::os(EBADF));
    return write_all(fd_, bytes);
}

Result<void> PartFile::finish() {
    if (fd_ < 0) return fail(Error::os(EBADF));
    if (::close(std::exchange(fd_, -1)) != 0) return fail(Error::os(errno));
    return {};
}

bool PartFile::gone() const {
    return lock_fd_ < 0 || !same_file(lock_fd_, path_);
}

Result<void> PartFile::renew() {
    return open();
}

Result<void> PartFile::move_to(const stdfs::path& destination) {
    if (::rename(path_.c_str(), destination.c_str()) != 0) return fail(Error::os(errno));
    kept_ = true;
    return {};
}

bool held(const stdfs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

bool remove_unheld(const stdfs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool removed = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        struct stat open_one {};
        if (::fstat(fd, &open_one) == 0 && S_ISREG(open_one.st_mode) && same_file(fd, path))
            removed = ::unlink(path.c_str()) == 0;
    }
    ::close(fd);
    return removed;
}

}  // namespace skerryclient_lib::part_file
