// Temurin downloads against a loopback Adoptium fake serving archives built by the test.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "fakes/fake_server.hpp"
#include "runtime_fixtures.hpp"
#include "runtimes/java.hpp"
#include "runtimes/temurin.hpp"
#include "transfer/transfer_control.hpp"

namespace java = skerryclient_lib::java;
namespace paths = skerryclient_lib::paths;
namespace tc = skerryclient_lib::transfer_control;
using namespace runtimes_test;
using namespace std::chrono_literals;

namespace {

// The two lookups differ in the major and in the image: 25 asks for a jdk, 17 for a jre.
constexpr const char* kPath25 = "/v3/binary/latest/25/ga/mac/x64/jdk/hotspot/normal/eclipse";
constexpr const char* kPath17 = "/v3/binary/latest/17/ga/mac/x64/jre/hotspot/normal/eclipse";

// Gives each test its own root folder, a local server in place of the Adoptium API, and an open
// transfer control. The transfer state is reached through free functions rather than an object, so
// SetUp and TearDown must bracket it, or a cancel or pause could leak into the next test.
class Temurin : public ::testing::Test {
protected:
    void SetUp() override {
        app = paths::AppPaths::for_root(home.path() / "root");
        ASSERT_TRUE(app.ensure());
        tc::open();
    }
    void TearDown() override { tc::close(); }

    // Serves `archive` at the Adoptium path through a redirect, as the real service answers.
    void serve(const TarGz& archive, const char* path = kPath25) {
        // Each archive gets its own numbered file, starting with served-0.tar.gz, so a test can
        // look up the size of what it served. The download address stays the same for all of them.
        const auto file = home / ("served-" + std::to_string(served_++) + ".tar.gz");
        archive.write(file);
        server.serve_file("/download/archive.tar.gz", file, "application/gzip");
        redirect(path, server.url("/download/archive.tar.gz"));
    }
    void redirect(const char* path, const std::string& target) {
        // The target is captured by value because the handler runs later, when the caller's string
        // may be gone.
        server.route("GET", path, [target](const skerry_test::RecordedRequest&) {
            skerry_test::Reply r = skerry_test::reply(307, "");
            r.headers.push_back({"Location", target});
            return r;
        });
    }
    // Plants a working runtime that reports version "old" and returns the bytes of its script.
    // Tests compare these bytes afterwards to show that a failed install left the runtime alone.
    std::string previous_runtime(unsigned major = 25) {
        write_executable(java::bundled_executable(app, major), java_script("old"));
        return skerry_test::read_file(java::bundled_executable(app, major));
    }
    // Counts API lookups only; fetches of the redirected archive are not included.
    std::size_t requests() const { return server.count(kPath25) + server.count(kPath17); }

    skerry_test::ScratchDir home;
    paths::AppPaths app;
    skerry_test::FakeServer server;
    // Must come after server, whose address it reads while being constructed. Members are
    // destroyed in reverse, so the override also goes away before the server does.
    skerry_test::EndpointsOverride endpoints{{{"adoptiumApi", server.base_url()}}};
    EventLog log;
    int served_ = 0;
};

TEST_F(Temurin, DownloadsUnpacksAndActivatesWithProgress) {
    TarGz archive;
    // The noise keeps the archive above 300 KiB after gzip. At no more than 64 KiB a piece, that
    // means at least five progress events.
    archive.macos_jdk("jdk-25.0.1+8", "25.0.1").file("jdk-25.0.1+8/Contents/Home/lib/modules", noise(300 * 1024));
    serve(archive);
    auto path = skerryclient_lib::commands::setup_java(log, app, 25, false);
    ASSERT_TRUE(path) << path.error().chain();
    const auto exe = java::bundled_executable(app, 25);
    EXPECT_EQ(*path, exe.string());
    EXPECT_EQ(java::probe_version(exe), "25.0.1");
    // The archive's own relative link came along.
    const auto link = java::runtime_directory(app, 25) / "bin/libjli.dylib";
    // Reads the link text itself, which shows that it was kept as a relative link. Reading through
    // it then shows that its target was unpacked too.
    EXPECT_EQ(stdfs::read_symlink(link).string(), "../lib/libjli.dylib");
    EXPECT_EQ(skerry_test::read_file(link), "jli");
    EXPECT_EQ(server.count(kPath25), 1u);
    EXPECT_EQ(server.requests().front().header("user-agent"), "SkerryClient/1.3.14");

    const auto events = log.events();
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front().second, (Json{{"javaVersion", "25"}, {"percentage", 0}, {"stage", "starting"}}));
    EXPECT_EQ(events.back().second, (Json{{"javaVersion", "25"}, {"percentage", 100}, {"stage", "complete"}}));
    const auto archive_size = stdfs::file_size(home / "served-0.tar.gz");
    std::uint64_t last = 0;
    // Skips the first and last event, which are "starting" and "complete". Writing i + 1 on the
    // left avoids subtracting from an unsigned size.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        const auto& p = events[i].second;
        EXPECT_EQ(events[i].first, "java-setup-progress");
        EXPECT_EQ(p.at("stage"), "downloading");
        EXPECT_EQ(p.at("total"), archive_size);
        const std::uint64_t downloaded = p.at("downloaded");
        // Each event must add something, and at most one 64 KiB piece. Together with the check
        // after the loop, the pieces add up to exactly the archive's length.
        EXPECT_GT(downloaded, last);
        EXPECT_LE(downloaded - last, 64u * 1024u);
        EXPECT_DOUBLE_EQ(p.at("percentage").get<double>(), downloaded * 100.0 / archive_size);
        last = downloaded;
    }
    EXPECT_EQ(last, archive_size);
    EXPECT_EQ(tc::status().downloaded, archive_size);
    EXPECT_EQ(tc::status().total, archive_size);
    // Nothing temporary stays behind.
    EXPECT_TRUE(stdfs::is_empty(app.temp_dir));
}

TEST_F(Temurin, AnInstalledRuntimeAnswersWithoutARequestUnlessForced) {
    // No route is served yet, so this first half can succeed only by using the planted script.
    previous_runtime();
    auto path = skerryclient_lib::commands::setup_java(log, app, 25, false);
    ASSERT_TRUE(path);
    EXPECT_EQ(log.stages(), (std::vector<std::string>{"starting", "complete"}));
    EXPECT_EQ(requests(), 0u);
    // The fallback of 99 keeps a failed estimate from passing as the expected zero.
    EXPECT_EQ(java::estimate_runtime_download_bytes(app, 25).value_or(99), 0u);
    EXPECT_EQ(requests(), 0u);

    TarGz archive;
    archive.macos_jdk("jdk-25.0.2", "25.0.2");
    serve(archive);
    // The last argument forces a reinstall: the working "old" runtime is replaced, at the cost of
    // exactly one lookup.
    ASSERT_TRUE(skerryclient_lib::commands::setup_java(log, app, 25, true));
    EXPECT_EQ(java::probe_version(java::bundled_executable(app, 25)), "25.0.2");
    EXPECT_EQ(requests(), 1u);
}

TEST_F(Temurin, AnUnsupportedMajorIsRefusedAfterTheStartingEvent) {
    auto path = skerryclient_lib::commands::setup_java(log, app, 11, false);
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().message(), "Java 11 is not a supported SkerryClient runtime");
    EXPECT_EQ(log.stages(), (std::vector<std::string>{"starting"}));
    // The major 18 lies between 17 and 25, which are both accepted, so support goes by particular
    // majors and not by a range.
    EXPECT_EQ(java::estimate_runtime_download_bytes(app, 18).error().message(),
              "Java 18 is not a supported SkerryClient runtime");
}

TEST_F(Temurin, TheJreImageIsAskedForOlderMajors) {
    TarGz archive;
    archive.macos_jdk("jdk-17.0.13+11-jre", "17.0.13");
    serve(archive, kPath17);
    auto path = java::download_temurin_runtime(app, 17);
    ASSERT_TRUE(path) << path.error().chain();
    EXPECT_EQ(server.count(kPath17), 1u);
    // Only 17 has been installed here, so this also ties the second place in the list to that
    // major.
    EXPECT_TRUE(java::list_bundled(app)[1].installed);
}

TEST_F(Temurin, AServerErrorFailsWithTheDownloadMessageAndKeepsTheOldRuntime) {
    const auto old = previous_runtime();
    server.serve_text(kPath25, "gone");
    server.fault(kPath25, skerry_test::Fault{.status = 404});
    auto path = skerryclient_lib::commands::setup_java(log, app, 25, true);
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().message(), "Temurin runtime download failed");
    EXPECT_EQ(skerry_test::read_file(java::bundled_executable(app, 25)), old);
    // The body of the error answer must not be counted as progress, so no "downloading" event may
    // appear.
    EXPECT_EQ(log.stages(), (std::vector<std::string>{"starting"}));
}

TEST_F(Temurin, ARedirectToPlainHttpIsRefusedBeforeAnyByteIsFetched) {
    // A second server without TLS. Its own request record shows whether the client ever followed
    // the redirect.
    skerry_test::FakeServer plain(/*tls=*/false);
    const auto file = home / "plain.tar.gz";
    TarGz().macos_jdk("jdk-25", "25.0.1").write(file);
    plain.serve_file("/archive.tar.gz", file, "application/gzip");
    const std::string target = plain.url("/archive.tar.gz");
    redirect(kPath25, target);
    auto path = skerryclient_lib::commands::setup_java(log, app, 25, false);
    ASSERT_FALSE(path);
    // Searches for the text instead of comparing the whole message, so other words may surround
    // it. The refused target has to be named in it.
    EXPECT_NE(path.error().message().find("refused a redirect off https to " + target), std::string::npos)
        << path.error().message();
    EXPECT_EQ(plain.requests().size(), 0u);
    // One lookup also means that the refusal is not retried.
    EXPECT_EQ(server.count(kPath25), 1u);
    EXPECT_FALSE(stdfs::exists(java::runtime_directory(app, 25)));
    EXPECT_TRUE(stdfs::is_empty(app.temp_dir));
    EXPECT_EQ(log.stages(), (std::vector<std::string>{"starting"}));
}

TEST_F(Temurin, CancelMidwayLeavesThePreviousRuntimeAndThePartFile) {
    const auto old = previous_runtime();
    TarGz archive;
    // 600 KiB of noise makes at least ten pieces of 64 KiB, so a cancel at the first one leaves
    // most of the archive unfetched.
    archive.macos_jdk("jdk-25", "25.0.1").file("jdk-25/Contents/Home/lib/modules", noise(600 * 1024));
    serve(archive);
    server.fault("/download/archive.tar.gz",
                 skerry_test::Fault{.trickle_bytes = 32 * 1024, .trickle_every = 20ms});
    // Runs inside emit(), so the cancel is already set when the download goes on after reporting
    // its first piece.
    log.on_event = [](const std::string&, const Json& p) {
        if (p.value("stage", "") == "downloading") tc::cancel();
    };
    auto path = skerryclient_lib::commands::setup_java(log, app, 25, true);
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().message(), "Transfer cancelled");
    EXPECT_EQ(skerry_test::read_file(java::bundled_executable(app, 25)), old);
    EXPECT_TRUE(stdfs::exists(app.temp_dir / "temurin-25-jdk.tar.gz.part"));
    const auto stages = log.stages();
    EXPECT_EQ(stages.back(), "downloading");
    // Exactly one piece was counted: the download stopped at the first check after the cancel and
    // took in no second piece.
    EXPECT_EQ(tc::status().downloaded, 64u * 1024u);
}

TEST_F(Temurin, PauseHoldsTheDownloadUntilResumed) {
    TarGz archive;
    archive.macos_jdk("jdk-25", "25.0.1").file("jdk-25/Contents/Home/lib/modules", noise(400 * 1024));
    serve(archive);
    // Atomic because the resuming thread reads the count while the callback may be raising it.
    std::atomic<int> pieces{0};
    log.on_event = [&](const std::string&, const Json& p) {
        // Pauses at the first piece only. Pausing at each later one would stop the download again
        // after the single resume.
        if (p.value("stage", "") == "downloading" && ++pieces == 1) tc::set_paused(true);
    };
    std::thread resume([&] {
        // Long enough for the remaining pieces to arrive over loopback if the pause did not hold
        // them. The wait starts before the install does, so the first piece has to come within it.
        std::this_thread::sleep_for(400ms);
        // Still at the piece that was on its way when the pause came.
        EXPECT_EQ(pieces.load(), 1);
        tc::set_paused(false);
    });
    auto path = skerryclient_lib::commands::setup_java(log, app, 25, false);
    // Joined before the assertion, because a failed ASSERT returns from the test and destroying a
    // joinable thread ends the whole program.
    resume.join();
    ASSERT_TRUE(path) << path.error().chain();
    EXPECT_GT(pieces.load(), 1);
}

TEST_F(Temurin, CancelWhilePausedEndsTheInstall) {
    previous_runtime();
    TarGz archive;
    archive.macos_jdk("jdk-25", "25.0.1").file("jdk-25/Contents/Home/lib/modules", noise(400 * 1024));
    serve(archive);
    log.on_event = [](const std::string&, const Json& p) {
        if (p.value("stage", "") == "downloading") tc::set_paused(true);
    };
    std::thread canceller([&] {
        while (!tc::status().paused) std::this_thread::sleep_for(1ms);
        // Gives the download time to settle into its paused wait, so that the cancel has to end
        // that wait and not just a running transfer.
        std::this_thread::sleep_for(200ms);
        tc::cancel();
    });
    auto path = skerryclient_lib::commands::setup_java(log, app, 25, true);
    canceller.join();
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().message(), "Transfer cancelled");
    EXPECT_TRUE(stdfs::exists(app.temp_dir / "temurin-25-jdk.tar.gz.part"));
    EXPECT_EQ(java::probe_version(java::bundled_executable(app, 25)), "old");
}

// A Cancel after the archive has come is heard in the unpack: before its first entry, and between
// entries of a long one (seen by inotify: its last entry never reaches the disk). Either way the
// old runtime stays, nothing is activated and no unpack folder is left.
TEST_F(Temurin, ACancelDuringTheUnpackActivatesNothingAndLeavesNoUnpackFolder) {
    const auto extract_dir = app.temp_dir / "java-25-extract";
    // When the last piece of the archive is on disk: the download has nothing left to check.
    const auto at_the_last_piece = [this] {
        TarGz archive;
        archive.macos_jdk("jdk-25", "25.0.1").file("jdk-25/Contents/Home/lib/modules", noise(200 * 1024 + 123));
        serve(archive);
        // The name uses served_ - 1 because serve() has already counted up. The remainder must not
        // be zero: only a last piece shorter than 64 KiB is left over for flushing at the end of
        // the body.
        EXPECT_NE(stdfs::file_size(home / ("served-" + std::to_string(served_ - 1) + ".tar.gz")) % (64 * 1024), 0u)
            << "the last piece must be flushed after the body ended";
        log.on_event = [](const std::string&, const Json& p) {
            // Equal counts mark the final piece, so the cancel falls after the last byte is
            // counted and before the unpack starts.
            if (p.value("stage", "") == "downloading" && p.at("downloaded") == p.at("total")) tc::cancel();
        };
    };
    for (const bool midway : {false, true}) {
        SCOPED_TRACE(midway ? "between entries" : "before the first entry");
        // Drops the callback of the round before; in the second round the cancel must come from
        // the thread alone.
        log.on_event = nullptr;
        const auto old = previous_runtime();
        std::thread canceller;
        int watch = -1;
        if (midway) {
            // Thousands of entries, so that unpacking them all takes far longer than a cancel.
            TarGz archive;
            archive.macos_jdk("jdk-25", "25.0.1");
            for (int i = 0; i < 20000; ++i) archive.file("jdk-25/Contents/Home/lib/f" + std::to_string(i), "x");
            // Placed directly in jdk-25 because an inotify watch covers one folder and not the
            // folders below it. As the last entry, its arrival would mean that the unpack ran
            // through.
            archive.file("jdk-25/zz-last", "last");
            serve(archive);
            // Non-blocking, so the read loop further down ends once the queue is drained instead
            // of waiting for more events.
            watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            ASSERT_GE(watch, 0);
            canceller = std::thread([&] {
                // The bin folder is the first entry of the archive, so its appearance means that
                // the unpack has begun. The watch is set before the cancel, so whatever reaches
                // jdk-25 after the cancel is recorded.
                const auto first = extract_dir / "jdk-25/Contents/Home/bin";
                while (!stdfs::exists(first)) std::this_thread::sleep_for(1ms);
                ::inotify_add_watch(watch, (extract_dir / "jdk-25").c_str(), IN_MOVED_TO | IN_CREATE);
                tc::cancel();
            });
        } else {
            at_the_last_piece();
        }
        auto path = skerryclient_lib::commands::setup_java(log, app, 25, true);
        if (canceller.joinable()) canceller.join();
        ASSERT_FALSE(path);
        EXPECT_EQ(path.error().message(), "Transfer cancelled");
        EXPECT_EQ(skerry_test::read_file(java::bundled_executable(app, 25)), old);
        EXPECT_FALSE(stdfs::exists(extract_dir));
        EXPECT_FALSE(stdfs::exists(app.temp_dir / "java-25-previous"));
        // The log is not cleared between rounds, but its last event belongs to this one. It must
        // not be "complete".
        EXPECT_EQ(log.stages().back(), "downloading");
        if (watch >= 0) {
            // Aligned for inotify_event because the records are read in place through a cast
            // pointer.
            alignas(inotify_event) char buffer[1 << 16];
            bool last_arrived = false;
            for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
                for (char* at = buffer; at < buffer + n;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(at);
                    if (event->len > 0 && std::string(event->name) == "zz-last") last_arrived = true;
                    // Records vary in length: a fixed header, then len bytes of name with padding.
                    // With a 16-byte header, "zz-last" and its terminator are padded to 16 bytes,
                    // so the step is 32.
                    at += sizeof(inotify_event) + event->len;
                }
            ::close(watch);
            EXPECT_FALSE(last_arrived) << "the unpack ran to its end";
        }
        // The next install is not held by that cancel.
        tc::close();
        // Closing and reopening the transfer control drops the cancel, which would otherwise stop
        // the next round at once.
        tc::open();
    }
    log.on_event = nullptr;
    // The server still offers the long archive of the second round. The same archive that was cut
    // short now installs completely.
    ASSERT_TRUE(java::install_temurin_runtime(app, 25, true));
    EXPECT_EQ(java::probe_version(java::bundled_executable(app, 25)), "25.0.1");
}

TEST_F(Temurin, AcrossFileSystemsTheRuntimeIsCopiedIntoPlace) {
    // The unpack folder on another file system, so that activation cannot rename.
    struct stat here{}, shm{};
    // Different device numbers mean different file systems, between which a rename fails. Where
    // /dev/shm is missing or shares the device, the case cannot be produced and the test is
    // skipped.
    if (::stat(home.path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system to unpack on";
    // An array and not a literal, because mkdtemp writes the chosen name into it.
    char tmpl[] = "/dev/shm/skerry-temurin-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    // Only the temporary folder moves; the runtime folder stays under home, on the other file
    // system.
    app.temp_dir = tmpl;
    serve(TarGz().macos_jdk("jdk-25", "25.0.1"));
    auto path = java::install_temurin_runtime(app, 25, true);
    ASSERT_TRUE(path) << path.error().chain();
    EXPECT_EQ(java::probe_version(java::bundled_executable(app, 25)), "25.0.1");
    // The copy has to recreate the link as a link and not replace it with the file it points to.
    EXPECT_EQ(stdfs::read_symlink(java::runtime_directory(app, 25) / "bin/libjli.dylib").string(), "../lib/libjli.dylib");
    EXPECT_TRUE(stdfs::is_empty(app.temp_dir));

    // An existing runtime cannot be moved aside across file systems: nothing changes.
    const auto old = previous_runtime();
    auto again = java::install_temurin_runtime(app, 25, true);
    ASSERT_FALSE(again);
    // The existing runtime is staged before the new one goes in, so a failure at this step leaves
    // it in place.
    EXPECT_EQ(again.error().message(), "Could not stage the existing Java 25 runtime");
    EXPECT_EQ(skerry_test::read_file(java::bundled_executable(app, 25)), old);
    // This folder lies outside home, so the test removes it itself.
    stdfs::remove_all(app.temp_dir);
}

// One refused archive; `what` labels the failure output through SCOPED_TRACE.
struct Hostile {
    const char* what;
    TarGz archive;
};

TEST_F(Temurin, HostileArchivesAreRefusedAndChangeNothing) {
    // Each case starts with a complete JDK, so the refusal must come from the entries added after
    // it and not from a missing Java.
    std::vector<Hostile> cases;
    cases.push_back({"absolute name", TarGz().macos_jdk("jdk", "25").file("/tmp/skerry-escape", "x")});
    // From java-25-extract the name goes into jdk, back out, and once more up, which would land at
    // "escape" in the temporary folder. The loop checks for that file.
    cases.push_back({"parent component", TarGz().macos_jdk("jdk", "25").file("jdk/../../escape", "x")});
    cases.push_back({"link out of the folder", TarGz().macos_jdk("jdk", "25").symlink("jdk/evil", "../../../etc")});
    cases.push_back({"absolute link", TarGz().macos_jdk("jdk", "25").symlink("jdk/evil", "/etc")});
    // The link itself stays inside the folder. What must be refused is the next entry, which would
    // pass through it and be written as Contents/x.
    cases.push_back({"write through a link",
                     TarGz().macos_jdk("jdk", "25").symlink("jdk/lnk", "Contents").file("jdk/lnk/x", "x")});
    cases.push_back({"hard link out", TarGz().macos_jdk("jdk", "25").hardlink("jdk/passwd", "../../etc/passwd")});
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Planted anew in each round, so each case is compared with a runtime known to be in
        // place.
        const auto old = previous_runtime();
        serve(c.archive);
        auto path = java::install_temurin_runtime(app, 25, true);
        ASSERT_FALSE(path);
        EXPECT_EQ(skerry_test::read_file(java::bundled_executable(app, 25)), old);
        EXPECT_FALSE(stdfs::exists(home / "escape"));
        EXPECT_FALSE(stdfs::exists(app.temp_dir / "escape"));
        EXPECT_FALSE(stdfs::exists(app.temp_dir / "java-25-extract/jdk/evil"));
    }
    EXPECT_FALSE(stdfs::exists("/tmp/skerry-escape"));
}

TEST_F(Temurin, AnArchiveWithoutJavaLeavesTheRuntimeUntouched) {
    const auto old = previous_runtime();
    // The Home folder has a lib and a release file but no bin/java, so the archive unpacks without
    // trouble and fails only when Java is looked for.
    serve(TarGz().dir("jdk/Contents/Home/lib").file("jdk/Contents/Home/release", "x"));
    auto path = java::install_temurin_runtime(app, 25, true);
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().message(), "Downloaded archive did not contain Java");
    EXPECT_EQ(skerry_test::read_file(java::bundled_executable(app, 25)), old);
}

TEST_F(Temurin, AWindowsOnlyHomeIsActivatedButReportedMissing) {
    // bin/javaw.exe is enough for the folder to count as a Java home, but it is not the executable
    // looked for afterwards. The install therefore fails after activation, and the folder stays in
    // place.
    serve(TarGz().file("jdk/bin/javaw.exe", "MZ", 0755));
    auto path = java::install_temurin_runtime(app, 25, false);
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().message(), "Java 25 installed but the Java executable was not found");
    EXPECT_TRUE(stdfs::exists(java::runtime_directory(app, 25) / "bin/javaw.exe"));
}

TEST_F(Temurin, LeftoversOfAnInterruptedRunAreClearedFirst) {
    // The stale tree has its own bin/java. If it survived into the new unpack, it could be taken
    // for the Java home, and the probe would answer "stale".
    write_executable(app.temp_dir / "java-25-extract/stale/bin/java", java_script("stale"));
    // The folder is not empty, so clearing it takes a recursive removal.
    stdfs::create_directories(app.temp_dir / "java-25-previous/junk");
    serve(TarGz().macos_jdk("jdk-25", "25.0.1"));
    ASSERT_TRUE(java::install_temurin_runtime(app, 25, false));
    EXPECT_EQ(java::probe_version(java::bundled_executable(app, 25)), "25.0.1");
    EXPECT_TRUE(stdfs::is_empty(app.temp_dir));
}

TEST_F(Temurin, TheEstimateIsTheArchiveLength) {
    serve(TarGz().macos_jdk("jdk-25", "25.0.1").file("jdk-25/big", noise(100 * 1024)));
    auto bytes = java::estimate_runtime_download_bytes(app, 25);
    ASSERT_TRUE(bytes) << bytes.error().chain();
    // The size is that of the archive behind the redirect, not of the redirect's own answer.
    EXPECT_EQ(*bytes, stdfs::file_size(home / "served-0.tar.gz"));
    server.fault(kPath25, skerry_test::Fault{.status = 503});
    EXPECT_EQ(java::estimate_runtime_download_bytes(app, 25).error().message(),
              "Could not calculate the Temurin runtime download size");
}

}  // namespace

namespace {

// An HTTP/1.0-style answer without Content-Length: the body ends when the connection closes.
class UnsizedServer {
public:
    // Binds to loopback with port 0, so the system picks a free port, which getsockname then
    // reports. The thread starts last, when the socket is listening and the port is known, so
    // base_url() is valid once the constructor returns.
    explicit UnsizedServer(std::string body) : body_(std::move(body)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        ::listen(fd_, 4);
        thread_ = std::thread([this] {
            // Accepts a single connection; a second request would get no answer.
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string request;
            char buf[4096];
            // The request may arrive in several reads, so it is gathered until the blank line that
            // ends the headers. Its content is not looked at.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0) break;
                request.append(buf, static_cast<std::size_t>(n));
            }
            // With no Content-Length, closing the connection after the body is the only sign that
            // the body is complete.
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/gzip\r\nConnection: close\r\n\r\n";
            (void)!::write(c, head.data(), head.size());
            // A write may take only part of the data, so the loop continues from the first byte
            // not yet sent.
            for (std::size_t at = 0; at < body_.size();) {
                const ssize_t n = ::write(c, body_.data() + at, body_.size() - at);
                if (n <= 0) break;
                at += static_cast<std::size_t>(n);
            }
            ::close(c);
        });
    }
    // Shutting the listening socket down wakes a thread still waiting in accept, so the join below
    // returns even if no client ever connected.
    ~UnsizedServer() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    std::string body_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// Runs without the fixture, so it prepares its own root, endpoint override and transfer control.
// The archive comes straight from the API address, with no redirect.
TEST(TemurinUnsized, AnAnswerWithoutLengthReportsZeroTotalAndPercentage) {
    skerry_test::ScratchDir home;
    auto app = paths::AppPaths::for_root(home.path() / "root");
    ASSERT_TRUE(app.ensure());
    TarGz().macos_jdk("jdk-25", "25.0.1").file("jdk-25/Contents/Home/lib/modules", noise(150 * 1024)).write(home / "a.tar.gz");
    UnsizedServer server(skerry_test::read_file(home / "a.tar.gz"));
    skerry_test::EndpointsOverride endpoints{{{"adoptiumApi", server.base_url()}}};
    tc::open();
    EventLog log;
    auto path = skerryclient_lib::commands::setup_java(log, app, 25, false);
    // Closed before the first assertion on the result, so a failure here cannot leave the transfer
    // control open for later tests.
    tc::close();
    ASSERT_TRUE(path) << path.error().chain();
    std::size_t pieces = 0;
    for (const auto& [name, p] : log.events()) {
        if (p.at("stage") != "downloading") continue;
        ++pieces;
        EXPECT_EQ(p.at("total"), 0);
        // The type is checked separately because a JSON integer 0 compares equal to 0.0.
        EXPECT_TRUE(p.at("percentage").is_number_float());
        EXPECT_EQ(p.at("percentage"), 0.0);
    }
    // Shows that the loop above checked something: 150 KiB of noise fills more than two pieces of
    // 64 KiB.
    EXPECT_GT(pieces, 1u);
    EXPECT_EQ(tc::status().total, 0u);
}

}  // namespace
