// Preloaded into a launcher started by a test, this stands for a file system that misbehaves at
// one chosen file, set through the environment:
//   SKERRY_FAULT_CLOSE_PATH   a close() of a descriptor whose file's path contains this text
//                             closes it, then reports EIO (a late write error, a full disk);
//   SKERRY_HOLD_RENAME_TO     a rename() onto a path ending in this text is done, then the
//                             caller is held: the file SKERRY_HOLD_REACHED is created and the
//                             call returns once the file SKERRY_HOLD_RELEASE exists (never, for a
//                             test that kills the launcher there);
//   SKERRY_HOLD_CLOSE_PATH    the close() of the n-th regular file (n from SKERRY_HOLD_CLOSE_NTH,
//                             1 when unset) whose path contains this text is done, then the caller
//                             is held in the same way.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* setting(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

template <class Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool ends_with(const char* text, const char* tail) {
    const std::size_t n = std::strlen(text), m = std::strlen(tail);
    return n >= m && std::strcmp(text + n - m, tail) == 0;
}

std::string path_of(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// Tells the test that the call was reached, then waits until it lets go.
void hold_here() {
    const int saved = errno;
    if (const char* reached = setting("SKERRY_HOLD_REACHED")) {
        const int fd = ::open(reached, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) next<int (*)(int)>("close")(fd);
    }
    const char* release = setting("SKERRY_HOLD_RELEASE");
    while (!release || ::access(release, F_OK) != 0) ::usleep(10000);
    errno = saved;
}

bool is_held_close(int fd) {
    static std::atomic<long> seen{0};
    const char* hold = setting("SKERRY_HOLD_CLOSE_PATH");
    if (!hold) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || path_of(fd).find(hold) == std::string::npos) return false;
    const char* nth = setting("SKERRY_HOLD_CLOSE_NTH");
    return ++seen == (nth ? std::atol(nth) : 1);
}

}  // namespace

extern "C" int close(int fd) {
    static const auto real = next<int (*)(int)>("close");
    const char* fault = setting("SKERRY_FAULT_CLOSE_PATH");
    const bool failing = fault && path_of(fd).find(fault) != std::string::npos;
    const bool held = is_held_close(fd);
    const int result = real(fd);
    if (held) hold_here();
    if (failing && result == 0) {
        errno = EIO;
        return -1;
    }
    return result;
}

extern "C" int rename(const char* from, const char* to) {
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    const int result = real(from, to);
    const char* hold = setting("SKERRY_HOLD_RENAME_TO");
    if (result != 0 || !hold || !ends_with(to, hold)) return result;
    hold_here();
    return result;
}
