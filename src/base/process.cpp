#include "base/process.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace skerryclient_lib::process {

namespace {

using Clock = std::chrono::steady_clock;

ExitStatus status_from_wait(int raw) {
    ExitStatus status;
    if (WIFEXITED(raw)) status.code = WEXITSTATUS(raw);
    else if (WIFSIGNALED(raw)) status.signal = WTERMSIG(raw);
    return status;
}

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#endif
    (void)pid;
    return -1;
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool is_entry_of(const std::string& entry, const std::string& name) {
    return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
           entry[name.size()] == '=';
}

std::mutex own_mutex;

// Variables this process set for itself only; children never inherit them.
std::vector<std::string>& own_variables() {
    static std::vector<std::string> list;
    return list;
}

// File descriptors the parent holds only until the child has started.
struct SpawnFds {
    std::vector<int> child_ends;
    ~SpawnFds() {
        for (int& fd : child_ends) close_fd(fd);
    }
};

// Connects one standard stream of the child; a pipe's parent end goes to `parent_end`.
Result<void> connect_stream(posix_spawn_file_actions_t& actions, const Stdio& stdio, int target_fd,
                            SpawnFds& fds, Pipe& parent_end) {
    const bool is_input = target_fd == STDIN_FILENO;
    switch (stdio.kind) {
        case Stdio::Kind::inherit:
            return {};
        case Stdio::Kind::null:
            posix_spawn_file_actions_addopen(&actions, target_fd, "/dev/null", is_input ? O_RDONLY : O_WRONLY, 0);
            return {};
        case Stdio::Kind::pipe: {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0) return fail(Error::os(errno).context("Could not create a pipe"));
            int child_end = is_input ? ends[0] : ends[1];
            parent_end = Pipe(is_input ? ends[1] : ends[0]);
            fds.child_ends.push_back(child_end);
            posix_spawn_file_actions_adddup2(&actions, child_end, target_fd);
            return {};
        }
        case Stdio::Kind::file: {
            int flags = is_input ? O_RDONLY : (O_WRONLY | O_CREAT | O_APPEND);
            int fd = ::open(stdio.path.c_str(), flags | O_CLOEXEC, 0644);
            if (fd < 0) return fail(Error::os(errno).context("Could not open " + stdio.path.string()));
            fds.child_ends.push_back(fd);
            posix_spawn_file_actions_adddup2(&actions, fd, target_fd);
            return {};
        }
    }
    return {};
}

}  // namespace

bool set_for_this_process(const std::string& name, const std::string& value) {
    std::lock_guard lock(own_mutex);
    if (::getenv(name.c_str())) return false;
    // Listed before it is set, so no child started meanwhile can inherit it.
    own_variables().push_back(name);
    ::setenv(name.c_str(), value.c_str(), 1);
    return true;
}

std::vector<std::string> child_environment(const Options& options) {
    std::vector<std::string> env;
    if (!options.clear_env) {
        std::lock_guard lock(own_mutex);
        for (char** e = environ; e && *e; ++e) {
            const std::string entry(*e);
            if (std::ranges::none_of(own_variables(),
                                     [&](const std::string& n) { return is_entry_of(entry, n); }))
                env.push_back(entry);
        }
    }
    for (const auto& [name, value] : options.env) {
        std::erase_if(env, [&](const std::string& entry) { return is_entry_of(entry, name); });
        if (value) env.push_back(name + "=" + *value);
    }
    return env;
}

std::string ExitStatus::describe() const {
    if (code) return "exit code " + std::to_string(*code);
    if (signal) return "signal " + std::to_string(*signal);
    return "unknown status";
}

Pipe::~Pipe() { close(); }

Pipe& Pipe::operator=(Pipe&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void Pipe::close() { close_fd(fd_); }

Result<std::string> Pipe::read_some(std::size_t max) {
    std::string buffer(max, '\0');
    for (;;) {
        ssize_t n = ::read(fd_, buffer.data(), max);
        if (n >= 0) {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        if (errno != EINTR) return fail(Error::os(errno).context("Could not read from the child process"));
    }
}

Result<std::string> Pipe::read_to_end() {
    std::string out;
    for (;;) {
        SKERRY_TRY(block, read_some());
        if (block.empty()) return out;
        out += block;
    }
}

Result<void> Pipe::write_all(std::string_view data) {
    // A child that closed its end must give an error here, not a SIGPIPE that ends this process.
    sigset_t pipe_only, previous;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);
    int error = 0;
    while (!data.empty()) {
        ssize_t n = ::write(fd_, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    if (error == EPIPE) {
        timespec zero{};
        sigtimedwait(&pipe_only, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (error) return fail(Error::os(error).context("Could not write to the child process"));
    return {};
}

Child::Child(Child&& other) noexcept
    : stdin_pipe(std::move(other.stdin_pipe)),
      stdout_pipe(std::move(other.stdout_pipe)),
      stderr_pipe(std::move(other.stderr_pipe)),
      pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      status_(std::move(other.status_)) {}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        close_fd(pidfd_);
        stdin_pipe = std::move(other.stdin_pipe);
        stdout_pipe = std::move(other.stdout_pipe);
        stderr_pipe = std::move(other.stderr_pipe);
        pid_ = std::exchange(other.pid_, -1);
        pidfd_ = std::exchange(other.pidfd_, -1);
        status_ = std::move(other.status_);
    }
    return *this;
}

Child::~Child() { close_fd(pidfd_); }

Result<std::optional<ExitStatus>> Child::reap(bool block) {
    if (status_) return status_;
    if (pid_ <= 0) return fail("No child process to wait for");
    for (;;) {
        int raw = 0;
        pid_t r = ::waitpid(pid_, &raw, block ? 0 : WNOHANG);
        if (r == pid_) {
            status_ = status_from_wait(raw);
            close_fd(pidfd_);
            return status_;
        }
        if (r == 0) return std::optional<ExitStatus>{};
        if (errno != EINTR)
            return fail(Error::os(errno).context("Could not wait for process " + std::to_string(pid_)));
    }
}

Result<std::optional<ExitStatus>> Child::try_wait() { return reap(false); }

Result<ExitStatus> Child::wait() {
    SKERRY_TRY(status, reap(true));
    return *status;
}

Result<std::optional<ExitStatus>> Child::wait_for(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        SKERRY_TRY(status, try_wait());
        if (status) return status;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= std::chrono::milliseconds(0)) return std::optional<ExitStatus>{};
        if (pidfd_ >= 0) {
            // The pid descriptor becomes readable when this child (and only it) ends.
            pollfd p{pidfd_, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count() + 1, 1 << 30)));
        } else {
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(5)));
        }
    }
}

Result<ExitStatus> Child::kill() {
    if (status_) return *status_;
    if (pid_ <= 0) return fail("No child process to kill");
    // ESRCH only means it already ended; it still has to be reaped.
    if (::kill(pid_, SIGKILL) != 0 && errno != ESRCH)
        return fail(Error::os(errno).context("Could not kill process " + std::to_string(pid_)));
    return wait();
}

Result<Child> spawn(const std::string& program, const std::vector<std::string>& args, const Options& options) {
    const std::string what = "Could not start " + program;
    if (program.empty()) return fail(what + ": no program given");

    std::vector<std::string> env = child_environment(options);
    std::vector<char*> argv, envp;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    struct Cleanup {
        posix_spawn_file_actions_t* a;
        posix_spawnattr_t* t;
        ~Cleanup() {
            posix_spawn_file_actions_destroy(a);
            posix_spawnattr_destroy(t);
        }
    } cleanup{&actions, &attr};

    SpawnFds fds;
    Child child;
    SKERRY_CHECK(with_context(connect_stream(actions, options.stdin_, STDIN_FILENO, fds, child.stdin_pipe), what));
    SKERRY_CHECK(with_context(connect_stream(actions, options.stdout_, STDOUT_FILENO, fds, child.stdout_pipe), what));
    SKERRY_CHECK(with_context(connect_stream(actions, options.stderr_, STDERR_FILENO, fds, child.stderr_pipe), what));
    if (options.working_dir) posix_spawn_file_actions_addchdir_np(&actions, options.working_dir->c_str());
    // Descriptors opened elsewhere without close-on-exec must not leak into the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    // The child starts with no blocked signals and default handlers (this process may ignore SIGPIPE).
    sigset_t empty, all;
    sigemptyset(&empty);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const bool search_path = program.find('/') == std::string::npos;
    int rc = search_path ? ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data())
                         : ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    if (rc != 0) return fail(Error::os(rc).context(what));
    child.pid_ = pid;
    child.pidfd_ = open_pidfd(pid);
    return child;
}

Result<Output> run(const std::string& program, const std::vector<std::string>& args, Options options,
                   std::optional<std::chrono::milliseconds> time_limit) {
    options.stdout_ = Stdio::pipe();
    options.stderr_ = Stdio::pipe();
    SKERRY_TRY(child, spawn(program, args, options));
    const auto deadline = time_limit ? Clock::now() + *time_limit : Clock::time_point::max();
    auto timed_out = [&]() -> Error {
        (void)child.kill();
        return Error(program + " timed out after " + std::to_string(time_limit->count()) + " ms");
    };

    Output output;
    Pipe* pipes[2] = {&child.stdout_pipe, &child.stderr_pipe};
    std::string* sinks[2] = {&output.stdout_text, &output.stderr_text};
    while (pipes[0]->is_open() || pipes[1]->is_open()) {
        pollfd polls[2];
        int count = 0;
        int which[2];
        for (int i = 0; i < 2; ++i)
            if (pipes[i]->is_open()) {
                polls[count] = {pipes[i]->fd(), POLLIN, 0};
                which[count++] = i;
            }
        int wait_ms = -1;
        if (time_limit) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return fail(timed_out());
            wait_ms = static_cast<int>(std::min<long long>(left + 1, 1 << 30));
        }
        int ready = ::poll(polls, static_cast<nfds_t>(count), wait_ms);
        if (ready < 0 && errno != EINTR) {
            int err = errno;
            (void)child.kill();
            return fail(Error::os(err).context("Could not read from " + program));
        }
        for (int k = 0; k < count && ready > 0; ++k) {
            if (!(polls[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Pipe& pipe = *pipes[which[k]];
            auto block = pipe.read_some();
            if (!block || block->empty()) pipe.close();
            else *sinks[which[k]] += *block;
        }
    }
    if (!time_limit) {
        SKERRY_TRY(status, child.wait());
        output.status = status;
        return output;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    SKERRY_TRY(status, child.wait_for(std::max(left, std::chrono::milliseconds(0))));
    if (!status) return fail(timed_out());
    output.status = *status;
    return output;
}

}  // namespace skerryclient_lib::process
