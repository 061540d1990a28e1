/*
 * Runs real child processes to check how they are started, fed, waited for and ended. process::run
 * collects output and status in one call, while process::spawn hands back a child whose pipes and
 * waiting the test drives itself. Several tests change state of the whole test process, such as
 * environment variables, descriptors and a forked child, because what must not reach or disturb a
 * spawned child can only be shown that way. The programs and the /proc lookup assume a Linux
 * system.
 */
#include "base/process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/scratch_dir.hpp"

using namespace skerryclient_lib;
using namespace std::chrono_literals;
using process::Options;
using process::Stdio;

namespace {

// Without a limit the call waits for as long as the script takes. The script travels as one
// argument after -c, so the shell is the only thing that interprets it.
Result<process::Output> sh(const std::string& script, Options options = {},
                           std::optional<std::chrono::milliseconds> limit = std::nullopt) {
    return process::run("/bin/sh", {"-c", script}, std::move(options), limit);
}

TEST(Process, CapturesBothStreamsAndTheExitCode) {
    // A non-zero exit is still a successful Result: the program ran, and its code is in status. An
    // error is kept for a child that could not be started or ran out of time.
    auto out = sh("printf out; printf err >&2; exit 3");
    ASSERT_TRUE(out) << out.error().chain();
    EXPECT_EQ(out->stdout_text, "out");
    EXPECT_EQ(out->stderr_text, "err");
    EXPECT_EQ(out->status, (process::ExitStatus{3, std::nullopt}));
    EXPECT_FALSE(out->status.success());
    EXPECT_EQ(out->status.describe(), "exit code 3");
}

// Large output on both pipes at once must not dead-lock the reader.
TEST(Process, DrainsLargeOutputOnBothPipes) {
    auto out = sh("head -c 1000000 /dev/zero; head -c 700000 /dev/zero >&2");
    ASSERT_TRUE(out) << out.error().chain();
    EXPECT_EQ(out->stdout_text.size(), 1000000u);
    EXPECT_EQ(out->stderr_text.size(), 700000u);
    EXPECT_TRUE(out->status.success());
}

TEST(Process, ArgumentsReachTheProgramUnchanged) {
    // printf reuses its format for each further argument, so every one comes out followed by a bar
    // and the empty last one leaves a lone bar. A shell in between would have expanded $HOME or
    // split on the semicolon.
    const std::vector<std::string> args = {"%s|", "two words", "$HOME", "; rm -rf x", "'\"", ""};
    auto out = process::run("printf", args);
    ASSERT_TRUE(out) << out.error().chain();
    EXPECT_EQ(out->stdout_text, "two words|$HOME|; rm -rf x|'\"||");
}

TEST(Process, TimeLimitKillsAndReapsTheChild) {
    skerry_test::ScratchDir dir;
    const auto pid_file = dir / "pid";
    // exec turns the shell into sleep under the same pid, so the pid in the file is that of the
    // direct child which the time limit has to kill.
    auto out = sh("echo $$ > '" + pid_file.string() + "'; exec sleep 30", {}, 300ms);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), "/bin/sh timed out after 300 ms");
    const pid_t pid = std::stoi(skerry_test::read_file(pid_file));
    // Reaped, not left as a zombie: the pid no longer exists.
    EXPECT_EQ(::kill(pid, 0), -1);
    // Signal 0 only tests whether the pid exists, and it succeeds for a zombie too, so ESRCH is
    // the proof that the child was reaped.
    EXPECT_EQ(errno, ESRCH);
}

TEST(Process, FinishesWithinTheLimit) {
    auto out = sh("echo done", {}, 10s);
    ASSERT_TRUE(out) << out.error().chain();
    EXPECT_EQ(out->stdout_text, "done\n");
}

TEST(Process, ReportsTheSignalThatEndedTheChild) {
    auto out = sh("kill -TERM $$");
    ASSERT_TRUE(out) << out.error().chain();
    // Code and signal exclude each other: a child ended by a signal has no exit code.
    EXPECT_EQ(out->status, (process::ExitStatus{std::nullopt, SIGTERM}));
    EXPECT_EQ(out->status.describe(), "signal 15");

    auto child = process::spawn("/bin/sleep", {"30"});
    ASSERT_TRUE(child) << child.error().chain();
    auto killed = child->kill();
    ASSERT_TRUE(killed);
    EXPECT_EQ(killed->signal, SIGKILL);
    EXPECT_TRUE(child->kill());  // a second kill of a reaped child signals nothing
}

TEST(Process, EnvironmentIsInheritedChangedOrReplaced) {
    ::setenv("SKERRY_TEST_INHERITED", "kept", 1);
    ::setenv("SKERRY_TEST_REMOVED", "gone", 1);
    Options changed;
    // An entry with nullopt removes the variable instead of setting it empty. The script can tell
    // the two apart because ${NAME-unset} falls back only when the name is not defined at all.
    changed.env = {{"SKERRY_TEST_SET", "a b"}, {"SKERRY_TEST_REMOVED", std::nullopt}};
    auto out = sh("echo \"$SKERRY_TEST_INHERITED|$SKERRY_TEST_SET|${SKERRY_TEST_REMOVED-unset}\"", changed);
    ASSERT_TRUE(out) << out.error().chain();
    EXPECT_EQ(out->stdout_text, "kept|a b|unset\n");

    Options replaced;
    replaced.clear_env = true;
    replaced.env = {{"ONLY", "1"}};
    // env prints its whole environment, so a single line of output proves that nothing was
    // inherited.
    out = process::run("/usr/bin/env", {}, replaced);
    ASSERT_TRUE(out) << out.error().chain();
    EXPECT_EQ(out->stdout_text, "ONLY=1\n");
}

// A setting the launcher makes for its own window stays out of the game's and the opener's
// environment; the same variable set by the user before start reaches them unchanged.
TEST(Process, VariablesSetForThisProcessAloneStayOutOfChildren) {
    ::unsetenv("SKERRY_TEST_OWN");
    ::setenv("SKERRY_TEST_USERS", "theirs", 1);
    // The result tells whether the variable was set here: true for a name that was free, false
    // when a value already existed, which is then left alone and still passed on to children.
    EXPECT_TRUE(process::set_for_this_process("SKERRY_TEST_OWN", "1"));
    EXPECT_FALSE(process::set_for_this_process("SKERRY_TEST_USERS", "1"));
    EXPECT_STREQ(::getenv("SKERRY_TEST_OWN"), "1");
    EXPECT_STREQ(::getenv("SKERRY_TEST_USERS"), "theirs");

    const auto env = process::child_environment();
    auto entries = [&](std::string_view prefix) {
        return std::ranges::count_if(env, [&](const std::string& e) { return e.starts_with(prefix); });
    };
    EXPECT_EQ(entries("SKERRY_TEST_OWN="), 0);
    EXPECT_EQ(entries("SKERRY_TEST_USERS=theirs"), 1);
    // An ordinary variable must survive, or an empty list would satisfy the zero count above.
    EXPECT_EQ(entries("PATH="), 1);

    const std::string script = "echo \"${SKERRY_TEST_OWN-unset}|${SKERRY_TEST_USERS-unset}\"";
    auto out = sh(script);
    ASSERT_TRUE(out) << out.error().chain();
    EXPECT_EQ(out->stdout_text, "unset|theirs\n");
    // A caller that hands the variable to a child on purpose still can.
    Options asked;
    asked.env = {{"SKERRY_TEST_OWN", "2"}};
    out = sh(script, asked);
    ASSERT_TRUE(out) << out.error().chain();
    EXPECT_EQ(out->stdout_text, "2|theirs\n");
}

TEST(Process, WorkingDirectoryAndAppendedOutputFile) {
    skerry_test::ScratchDir dir;
    const auto log = dir / "game.log";
    Options options;
    options.working_dir = dir.path();
    options.stdout_ = Stdio::append_to(log);
    options.stderr_ = Stdio::append_to(log);
    // Two rounds show that the log is appended to, not truncated at each start. Both streams open
    // the same file, so in append mode err lands after the pwd line instead of over it.
    for (int i = 0; i < 2; ++i) {
        auto child = process::spawn("/bin/sh", {"-c", "pwd; echo err >&2"}, options);
        ASSERT_TRUE(child) << child.error().chain();
        ASSERT_TRUE(child->wait());
    }
    const std::string line = dir.path().string() + "\nerr\n";
    EXPECT_EQ(skerry_test::read_file(log), line + line);
}

TEST(Process, StdinPipeAndNullStreams) {
    Options options;
    options.stdin_ = Stdio::pipe();
    options.stdout_ = Stdio::pipe();
    auto child = process::spawn("cat", {}, options);
    ASSERT_TRUE(child) << child.error().chain();
    ASSERT_TRUE(child->stdin_pipe.write_all("through the pipe"));
    // cat reads until end of file, so the pipe must be closed before read_to_end; otherwise both
    // sides would wait for each other.
    child->stdin_pipe.close();
    EXPECT_EQ(*child->stdout_pipe.read_to_end(), "through the pipe");
    EXPECT_TRUE(child->wait()->success());

    Options null_in;
    null_in.stdin_ = Stdio::null();
    auto out = process::run("cat", {}, null_in);
    ASSERT_TRUE(out) << out.error().chain();
    EXPECT_EQ(out->stdout_text, "");
}

TEST(Process, WritingToAChildThatClosedItsInputFailsWithoutSigpipe) {
    Options options;
    options.stdin_ = Stdio::pipe();
    auto child = process::spawn("/bin/true", {}, options);
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->wait());
    // The child has been waited for, so no reader is left and the write fails with EPIPE, number
    // 32 on Linux. An unhandled SIGPIPE would end the whole test program here.
    auto written = child->stdin_pipe.write_all(std::string(1 << 20, 'x'));
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().chain().find("(os error 32)"), std::string::npos);
}

TEST(Process, DescriptorsOfThisProcessDoNotLeak) {
    int fd = ::open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
    ASSERT_GE(fd, 0);
    // dup2 leaves close-on-exec off on the copy, and the fixed number 57 lets the script look for
    // it by name.
    ASSERT_EQ(::dup2(fd, 57), 57);
    auto out = sh("test -e /proc/$$/fd/57 && echo leaked || echo clean");
    ::close(57);
    ::close(fd);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->stdout_text, "clean\n");
}

TEST(Process, WaitingNeverReapsAnotherChild) {
    pid_t other = ::fork();
    ASSERT_GE(other, 0);
    // _exit skips the exit handlers and buffered output that the fork copied from the test
    // program.
    if (other == 0) ::_exit(7);

    auto child = process::spawn("/bin/sleep", {"30"});
    ASSERT_TRUE(child) << child.error().chain();
    std::this_thread::sleep_for(100ms);  // let the other child end
    // By now the forked child has ended and awaits its owner. A wait for any child would pick it
    // up here, so nullopt shows that only the spawned pid was asked about.
    EXPECT_EQ(*child->try_wait(), std::nullopt);
    EXPECT_EQ(*child->wait_for(100ms), std::nullopt);
    ASSERT_TRUE(child->kill());

    int raw = 0;
    ASSERT_EQ(::waitpid(other, &raw, 0), other);  // still there to be reaped by its owner
    EXPECT_EQ(WEXITSTATUS(raw), 7);
}

TEST(Process, WaitForSeesAQuickExitAndKeepsTheStatus) {
    auto child = process::spawn("/bin/sh", {"-c", "exit 5"});
    ASSERT_TRUE(child);
    auto status = child->wait_for(5s);
    ASSERT_TRUE(status);
    // Two layers are checked: the Result says that waiting worked, the optional inside says that
    // the child ended within the time.
    ASSERT_TRUE(*status);
    EXPECT_EQ((*status)->code, 5);
    // The system hands out an exit status once. After wait_for has reaped the child, later calls
    // must answer from the stored copy.
    EXPECT_EQ(child->try_wait()->value().code, 5);
    EXPECT_EQ(child->status()->code, 5);
}

TEST(Process, MissingProgramIsAClearError) {
    auto out = process::run("/nonexistent/skerry-program", {});
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), "Could not start /nonexistent/skerry-program");
    // The message names only the program; the cause, ENOENT with number 2, appears in the chain.
    EXPECT_NE(out.error().chain().find("(os error 2)"), std::string::npos);
    EXPECT_FALSE(process::run("skerry-no-such-program-on-path", {}));
}

}  // namespace
