#pragma once
// Child processes: a program and its arguments as a list (never through a shell), with explicit
// working directory, environment and standard streams. Waiting only ever reaps the child's own pid,
// so other parts of the program keep their children.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace skerryclient_lib::process {

namespace stdfs = std::filesystem;

// How one standard stream of the child is connected.
struct Stdio {
    enum class Kind { inherit, null, pipe, file };
    Kind kind{Kind::inherit};
    stdfs::path path;  // Kind::file: opened for appending (stdin: for reading)

    static Stdio inherit() { return {}; }
    static Stdio null() { return {Kind::null, {}}; }
    static Stdio pipe() { return {Kind::pipe, {}}; }
    static Stdio append_to(stdfs::path file) { return {Kind::file, std::move(file)}; }
};

struct Options {
    std::optional<stdfs::path> working_dir;
    // Start from an empty environment instead of this process's one.
    bool clear_env{false};
    // Applied in order over the starting environment: a value sets, nullopt removes.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    // Trailing underscores: stdin, stdout and stderr are macros of the C library.
    Stdio stdin_{Stdio::inherit()};
    Stdio stdout_{Stdio::inherit()};
    Stdio stderr_{Stdio::inherit()};
};

struct ExitStatus {
    std::optional<int> code;    // normal exit
    std::optional<int> signal;  // killed by a signal

    bool success() const { return code && *code == 0; }
    // "exit code 3" or "signal 9".
    std::string describe() const;
    bool operator==(const ExitStatus&) const = default;
};

// One end of a pipe to or from the child; closes on destruction.
class Pipe {
public:
    Pipe() = default;
    explicit Pipe(int fd) : fd_(fd) {}
    ~Pipe();
    Pipe(Pipe&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Pipe& operator=(Pipe&& other) noexcept;
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void close();

    // Reads until end of file.
    Result<std::string> read_to_end();
    // Reads what is there, up to `max` bytes; an empty result means end of file.
    Result<std::string> read_some(std::size_t max = 65536);
    Result<void> write_all(std::string_view data);

private:
    int fd_{-1};
};

// A started child. Not shared between threads without a lock. Dropping a Child neither kills nor
// waits for it (a game outlives the window that started it only if asked to).
class Child {
public:
    Child() = default;
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    pid_t pid() const { return pid_; }
    // The status once the child has been reaped by one of the calls below.
    const std::optional<ExitStatus>& status() const { return status_; }

    // Non-blocking: the status if the child has ended, nullopt while it runs.
    Result<std::optional<ExitStatus>> try_wait();
    Result<ExitStatus> wait();
    // Waits at most `timeout`; nullopt if it still runs.
    Result<std::optional<ExitStatus>> wait_for(std::chrono::milliseconds timeout);
    // SIGKILL, then reap. Harmless on a child that has already been reaped.
    Result<ExitStatus> kill();

    // The parent's ends of the pipes asked for in Options.
    Pipe stdin_pipe;
    Pipe stdout_pipe;
    Pipe stderr_pipe;

private:
    friend Result<Child> spawn(const std::string&, const std::vector<std::string>&, const Options&);
    explicit Child(pid_t pid) : pid_(pid) {}
    Result<std::optional<ExitStatus>> reap(bool block);

    pid_t pid_{-1};
    int pidfd_{-1};
    std::optional<ExitStatus> status_;
};

// Sets an environment variable for this process alone (a setting for a library it hosts) unless
// it is already set, and answers whether it set it. A variable set here is left out of every
// child's environment; one the user set before start is passed on as it was. Call it before
// other threads read the environment.
bool set_for_this_process(const std::string& name, const std::string& value);

// The environment a child started with `options` gets: this process's own, less the variables
// set for this process alone, with `options.env` applied over it.
std::vector<std::string> child_environment(const Options& options = {});

// Starts `program` (looked up in PATH when it has no "/") with `args` (not including argv[0]).
Result<Child> spawn(const std::string& program, const std::vector<std::string>& args,
                    const Options& options = {});

struct Output {
    ExitStatus status;
    std::string stdout_text;
    std::string stderr_text;
};

// Runs to the end, capturing stdout and stderr (Options' choices for those two are replaced by
// pipes; stdin is as given). At the time limit the child is killed and reaped, and the call fails
// with "<program> timed out after <n> ms".
Result<Output> run(const std::string& program, const std::vector<std::string>& args,
                   Options options = {},
                   std::optional<std::chrono::milliseconds> time_limit = std::nullopt);

}  // namespace skerryclient_lib::process
