#pragma once
// A file descriptor closed with its owner.
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/result.hpp"

namespace skerryclient_lib {

class UniqueFd {
  public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    // A late write error or a full disk may only show here.
    Result<void> close() {
        if (fd_ < 0) return {};
        if (::close(std::exchange(fd_, -1)) != 0) return fail(Error::os(errno));
        return {};
    }

  private:
    int fd_;
};

}  // namespace skerryclient_lib
