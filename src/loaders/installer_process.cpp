/*
 * Runs a loader's installer as a child process, collects what it prints, and finds a Java to run
 * it with. Both output pipes are drained together until they close, and then the exit status is
 * awaited. Cancel and time limit are checked in both phases, and either one kills the child. A
 * failing exit status is not an error here: it is returned with the output for the caller to
 * judge.
 */
#include "loaders/installer_process.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "transfer/transfer_control.hpp"

namespace skerryclient_lib::loaders {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCancelPollMs = 100;

// Whole minutes are named as such, anything else in milliseconds: 600,000 ms reads "10 minutes",
// 90,000 ms reads "90000 ms".
std::string limit_text(std::chrono::milliseconds limit) {
    using namespace std::chrono;
    if (limit >= minutes(1) && limit % minutes(1) == milliseconds(0))
        return std::to_string(duration_cast<minutes>(limit).count()) + " minutes";
    return std::to_string(limit.count()) + " ms";
}

// The file type is tested as well because a directory can also pass X_OK.
bool executable_file(const stdfs::path& path) {
    std::error_code ec;
    return stdfs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

Result<InstallerOutput> run_installer(const stdfs::path& java, const std::vector<std::string>& args,
                                      std::string_view loader, std::chrono::milliseconds time_limit) {
    process::Options options;
    // An installer that tries to read input gets end of file at once instead of waiting for an
    // answer.
    options.stdin_ = process::Stdio::null();
    options.stdout_ = process::Stdio::pipe();
    options.stderr_ = process::Stdio::pipe();
    auto spawned = process::spawn(java.string(), args, options);
    if (!spawned) return fail("Could not start the " + std::string(loader) + " installer", spawned.error());
    process::Child child = std::move(*spawned);

    // One deadline covers reading and waiting together, on a steady clock that changes to the
    // system time do not move.
    const auto deadline = Clock::now() + time_limit;
    // Checked between reads: a cancel or the limit ends the child rather than waiting for it.
    auto must_stop = [&]() -> std::optional<Error> {
        if (transfer_control::cancelled()) return Error("Transfer cancelled");
        if (Clock::now() >= deadline)
            return Error("The " + std::string(loader) + " installer did not finish within " +
                         limit_text(time_limit));
        return std::nullopt;
    };

    InstallerOutput output;
    process::Pipe* pipes[2] = {&child.stdout_pipe, &child.stderr_pipe};
    std::string* sinks[2] = {&output.stdout_text, &output.stderr_text};
    // Both pipes are served in one loop, since a child blocks once a pipe nobody reads is full.
    while (pipes[0]->is_open() || pipes[1]->is_open()) {
        if (auto stop = must_stop()) {
            (void)child.kill();
            return fail(std::move(*stop));
        }
        pollfd polls[2];
        // Maps a poll slot back to its pipe: with stdout closed, slot 0 holds stderr, so which[0]
        // is 1.
        int which[2];
        nfds_t count = 0;
        for (int i = 0; i < 2; ++i)
            if (pipes[i]->is_open()) {
                polls[count] = {pipes[i]->fd(), POLLIN, 0};
                which[count++] = i;
            }
        // The 100 ms timeout brings the loop back to must_stop() even when the installer prints
        // nothing.
        const int ready = ::poll(polls, count, kCancelPollMs);
        if (ready < 0 && errno != EINTR) {
            // Saved before kill(), which may change errno. An interrupted poll does not get here;
            // it skips the reads below and goes round again.
            const int err = errno;
            (void)child.kill();
            return fail(
                Error::os(err).context("Could not read the " + std::string(loader) + " installer's output"));
        }
        for (nfds_t k = 0; k < count && ready > 0; ++k) {
            if (!(polls[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            process::Pipe& pipe = *pipes[which[k]];
            auto block = pipe.read_some();
            // An empty block is end of stream. A read error closes the pipe too, keeping the text
            // gathered so far and letting the loop end.
            if (!block || block->empty())
                pipe.close();
            else
                *sinks[which[k]] += *block;
        }
    }
    // Both streams closed; the child may still be running.
    for (;;) {
        // Waits in short slices; no status yet means the child is still running, and the stop
        // conditions get their turn.
        SKERRY_TRY(status, child.wait_for(std::chrono::milliseconds(kCancelPollMs)));
        if (status) {
            output.status = *status;
            return output;
        }
        if (auto stop = must_stop()) {
            (void)child.kill();
            return fail(std::move(*stop));
        }
    }
}

// Tries the configured path, then JAVA_HOME, then PATH, and falls through to the next whenever a
// candidate is not an executable file.
Result<stdfs::path> java_from_environment(const std::optional<stdfs::path>& configured) {
    if (configured && executable_file(*configured)) return *configured;
    if (const char* home = std::getenv("JAVA_HOME"); home && *home) {
        stdfs::path candidate = stdfs::path(home) / "bin" / "java";
        if (executable_file(candidate)) return candidate;
    }
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest(path);
        while (true) {
            const auto colon = rest.find(':');
            const std::string_view dir = rest.substr(0, colon);
            // Empty and relative PATH entries are skipped, so the Java chosen does not depend on
            // the current directory.
            if (!dir.empty() && dir.front() == '/') {
                stdfs::path candidate = stdfs::path(dir) / "java";
                if (executable_file(candidate)) return candidate;
            }
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    return fail("No Java runtime was found to run the installer (set JAVA_HOME or put java on PATH)");
}

}  // namespace skerryclient_lib::loaders
