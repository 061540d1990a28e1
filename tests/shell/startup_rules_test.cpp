/*
 * Checks rules for finding the resource folder, reporting the start time, permitting page calls
 * and running queued tasks. The resource tests work on real files in a temporary folder of their
 * own; the others need only values in memory. Refusals are checked along with their texts, because
 * callers get to see those.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <vector>

#include "config/permissions.hpp"
#include "shell/resources.hpp"
#include "shell/start_time.hpp"
#include "shell/task_queue.hpp"

namespace {

using namespace skerryclient_lib;
namespace stdfs = std::filesystem;

class ResourceRoot : public ::testing::Test {
protected:
    void SetUp() override {
        dir = stdfs::temp_directory_path() / ("skerry-res-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // targets.json is left out on purpose; a test creates it in the form it needs.
        stdfs::create_directories(dir / "resources" / "companion");
    }
    void TearDown() override { stdfs::remove_all(dir); }
    stdfs::path dir;
};

TEST_F(ResourceRoot, FallbackNeedsMatchingIdentifierAndTargetsFile) {
    // Stands for a shell that could not name its resource folder, the case in which the bundle is
    // considered.
    const Result<stdfs::path> no_shell = fail("Could not resolve the resource directory: unknown path");
    std::ofstream(dir / "resources" / "companion" / "targets.json") << "[]";
    const std::string id = "com.varnel.skerryclient";
    struct Case {
        const char* name;
        std::optional<std::string> bundle_id;
        bool ok;
    } cases[] = {
        {"matching identifier", id, true},
        {"other identifier", std::string("com.varnel.other"), false},
        {"identifier differing in case", std::string("com.varnel.SkerryClient"), false},
        {"no identifier", std::nullopt, false},
    };
    for (const auto& c : cases) {
        auto r = shell::resolve_resource_root(no_shell, bundle::Bundle{c.bundle_id, dir}, id);
        EXPECT_EQ(r.has_value(), c.ok) << c.name;
        if (r) {
            // The root is the bundle's resource path itself, not the companion folder in which
            // targets.json was found.
            EXPECT_EQ(*r, dir) << c.name;
        } else {
            // A refused fallback hands back the shell's original error.
            EXPECT_EQ(r.error().message(), no_shell.error().message()) << c.name;
        }
    }
    // The shell's own answer wins over any bundle.
    auto shell_dir = shell::resolve_resource_root(stdfs::path("/opt/res"), bundle::Bundle{id, dir}, id);
    // Returned as given, although the bundle here would qualify too.
    EXPECT_EQ(shell_dir.value(), stdfs::path("/opt/res"));
}

TEST_F(ResourceRoot, TargetsAsADirectoryIsNoFallback) {
    // The name exists and the identifiers match, so only a check for a regular file can refuse
    // this.
    stdfs::create_directories(dir / "resources" / "companion" / "targets.json");
    auto r = shell::resolve_resource_root(fail("no dir"), bundle::Bundle{"x", dir}, "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "no dir");
}

TEST_F(ResourceRoot, BundleReadsItsIdentifierBesideTheExecutable) {
    stdfs::create_directories(dir / "Contents" / "MacOS");
    std::ofstream(dir / "Contents" / "bundle-identifier") << "com.varnel.skerryclient\n";
    // The executable is never created: its path alone leads two levels up to Contents. The newline
    // that ends the identifier file is not part of the result.
    auto b = bundle::for_executable(dir / "Contents" / "MacOS" / "skerryclient");
    EXPECT_EQ(b.identifier, std::optional<std::string>("com.varnel.skerryclient"));
    EXPECT_EQ(b.resource_path, dir / "Contents" / "Resources");
}

TEST(StartTime, MillisecondsSinceTheEpochClamped) {
    using namespace std::chrono;
    using tp = system_clock::time_point;
    EXPECT_EQ(shell::epoch_millis(tp(seconds(-5))), 0);
    EXPECT_EQ(shell::epoch_millis(tp(seconds(0))), 0);
    // The fraction is cut, not rounded: 987654321 ns gives 987 ms.
    EXPECT_EQ(shell::epoch_millis(tp(seconds(1700000000) + nanoseconds(987654321))), 1700000000987);
    // Dividing by 1'000'000 takes the clock's ticks to be nanoseconds.
    EXPECT_EQ(shell::epoch_millis(tp::max()), tp::max().time_since_epoch().count() / 1'000'000);
}

TEST(Permissions, PluginCommandsNeedARowAndTheMainWindow) {
    using permissions::check;
    const permissions::Caller main{"main", true};
    struct Case {
        const char* name;
        permissions::Caller caller;
        bool allowed;
    } cases[] = {
        {"plugin:event|listen", main, true},
        {"plugin:shell|open", main, true},
        {"plugin:window|is_visible", main, true},
        {"plugin:window|show", main, false},
        {"plugin:window|set_size", main, false},
        {"plugin:shell|execute", main, false},
        {"plugin:shell|spawn", main, false},
        {"plugin:dialog|confirm", main, false},
        {"plugin:fs|read_file", main, false},
        {"plugin:event|listen", {"other", true}, false},
        {"launch_game", main, true},
        {"nope", main, true},
        {"launch_game", {"main", false}, false},
        {"plugin:event|listen", {"main", false}, false},
    };
    for (const auto& c : cases) {
        auto refusal = check(c.name, c.caller);
        // An empty result means allowed; otherwise it holds the text of the refusal.
        EXPECT_EQ(!refusal, c.allowed) << c.name << " from " << c.caller.window_label;
        if (refusal) {
            EXPECT_EQ(*refusal, std::string("Command ") + c.name + " not allowed by ACL");
        }
    }
    // Pins the size of the table, so adding or dropping a grant means changing this number too.
    EXPECT_EQ(permissions::granted_commands().size(), 103u);
}

TEST(TaskQueue, RunsInPushOrderAndWakesOncePerBatch) {
    int wakes = 0;
    shell::TaskQueue q([&] { ++wakes; });
    std::vector<int> order;
    q.push([&] { order.push_back(1); });
    q.push([&] {
        order.push_back(2);
        // Pushed while the queue is draining, so the queue must accept new tasks while it runs
        // one. It goes behind task 3 and still runs in the same drain.
        q.push([&] { order.push_back(4); });
    });
    q.push([&] { order.push_back(3); });
    // Three pushes before a drain cause one wake.
    EXPECT_EQ(wakes, 1);
    // The count includes the task pushed during the drain.
    EXPECT_EQ(q.drain(), 4u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    q.push([] {});
    // The drain re-arms the wake. The total of 2 also shows that the push made inside the drain
    // caused none.
    EXPECT_EQ(wakes, 2);
}

TEST(TaskQueue, ThrowingTaskNeitherStopsTheRestNorTheNextWake) {
    int wakes = 0;
    shell::TaskQueue q([&] { ++wakes; });
    std::vector<int> order;
    q.push([] { throw std::runtime_error("boom"); });
    q.push([&] { order.push_back(1); });
    // The exception stays inside drain, and the task that threw still counts as run.
    EXPECT_NO_THROW(EXPECT_EQ(q.drain(), 2u));
    EXPECT_EQ(order, (std::vector<int>{1}));
    q.push([&] { order.push_back(2); });
    // Had the exception skipped the re-arming, this push would wake nobody and its task would sit
    // in the queue.
    EXPECT_EQ(wakes, 2);
}

}  // namespace
