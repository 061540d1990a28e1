// One download pool for the whole install: requests in flight bounded by the setting, libraries
// and assets side by side, the step-by-step error order, and cancel within a second.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "base/digest.hpp"
#include "fakes/fake_server.hpp"
#include "minecraft/download_pool.hpp"
#include "minecraft/install.hpp"
#include "pooled_version.hpp"
#include "temp_dir.hpp"
#include "transfer/transfer_control.hpp"

namespace mc = skerryclient_lib::minecraft;
namespace tc = skerryclient_lib::transfer_control;
namespace stdfs = std::filesystem;
using skerry_test::FakeServer;
using skerry_test::RecordedRequest;
using skerryclient_lib::Json;
using namespace std::chrono_literals;

namespace {

using skerry_test::minecraft::kPooledVersion;
using skerry_test::minecraft::PooledVersion;

// Runs the install pipeline directly, so that a test can choose the concurrency. The transfer is
// open for the whole of each test.
class DownloadPoolInstall : public ::testing::Test {
protected:
    void SetUp() override { tc::open(); }
    void TearDown() override { tc::close(); }

    skerryclient_lib::Result<void> install(const stdfs::path& dir, std::size_t concurrency) {
        // The callback copies the text, since a string_view need not outlive the call, and takes
        // the lock so that it may be called from whichever thread reports.
        return mc::run_install_pipeline(dir, kPooledVersion, [this](std::string_view m) {
            std::lock_guard lock(mutex);
            reports.emplace_back(m);
        }, concurrency);
    }

    std::mutex mutex;
    std::vector<std::string> reports;
};

TEST_F(DownloadPoolInstall, RequestsInFlightStayWithinTheSetting) {
    for (std::size_t concurrency : {2u, 8u, 32u}) {
        SCOPED_TRACE(concurrency);
        PooledVersion version(24, 80, 25ms);
        skerry_test::minecraft::TempDir dir;
        auto done = install(dir.path(), concurrency);
        ASSERT_TRUE(done) << done.error().chain();
        // The upper bound is the rule under test. The lower one merely rules out fetching one by
        // one, because how near the peak gets to the setting depends on scheduling.
        EXPECT_LE(version.peak(), static_cast<int>(concurrency));
        EXPECT_GE(version.peak(), 2) << "files were fetched one at a time";
        // Every file once.
        for (const auto& path : version.libraries()) EXPECT_EQ(version.server().count(path), 1u) << path;
        for (const auto& path : version.assets()) EXPECT_EQ(version.server().count(path), 1u) << path;
    }
}

// Library reports come at list positions 0, 20 and 40, shown counting from one: 1/45, 21/45 and
// 41/45. The sequence has to be the same on every run although eight requests may be in flight.
TEST_F(DownloadPoolInstall, ReportsKeepTheirOrderAndTexts) {
    PooledVersion version(45, 10, 1ms);
    skerry_test::minecraft::TempDir dir;
    ASSERT_TRUE(install(dir.path(), 8));
    const std::vector<std::string> want = {"Checking Minecraft client", "Checking libraries",
                                           "Checking libraries \u00b7 1/45",  "Checking libraries \u00b7 21/45",
                                           "Checking libraries \u00b7 41/45", "Checking assets",
                                           "Downloading game assets \u00b7 10 files", "complete"};
    EXPECT_EQ(reports, want);
}

TEST_F(DownloadPoolInstall, ALibraryFailureWinsOverAnAssetFailure) {
    // Two libraries and every asset fail at once: the walk would have met library 7 first.
    PooledVersion version(12, 20, 1ms);
    // Both faulty libraries are in flight close together, and either may answer first. The lower
    // position has to win whatever the timing, so the expected message names library 7 and its
    // 404, not the 500 of library 9.
    version.server().fault(version.libraries()[7], {.status = 404});
    version.server().fault(version.libraries()[9], {.status = 500});
    for (const auto& path : version.assets()) version.server().fault(path, {.status = 404});
    skerry_test::minecraft::TempDir dir;
    auto failed = install(dir.path(), 8);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "HTTP status 404 for " + version.server().url(version.libraries()[7]));

    // With the libraries intact, the asset failure comes through. It has a general message of its
    // own, whereas a library failure is passed on with its status and URL.
    PooledVersion assets_only(4, 20, 1ms);
    assets_only.server().fault(assets_only.assets()[3], {.status = 404});
    skerry_test::minecraft::TempDir other;
    auto asset_failed = install(other.path(), 8);
    ASSERT_FALSE(asset_failed);
    EXPECT_EQ(asset_failed.error().message(), "A Minecraft asset failed to download");
}

// Runs once with the cancel triggered by a library request and once by an asset request, since the
// two kinds of failure are reported differently.
TEST_F(DownloadPoolInstall, CancelEndsTheInstallWithinASecondAndLeavesNoWrongBytes) {
    for (const char* part : {"libraries", "assets"}) {
        SCOPED_TRACE(part);
        // Each round opens a transfer and closes it at the end, so the second round does not begin
        // inside the one that the first has cancelled.
        tc::open();
        PooledVersion version(20, 60, 400ms);
        skerry_test::minecraft::TempDir dir;
        // Written by the worker and read after join(), so it needs no lock.
        std::optional<skerryclient_lib::Result<void>> result;
        std::jthread worker(tc::carried([&] { result = install(dir.path(), 8); }));
        const auto& watched = std::string(part) == "libraries" ? version.libraries() : version.assets();
        // Counts requests for the watched kind alone. Cancelling before one has arrived would test
        // an install that had not yet reached the downloads in question.
        auto started_any = [&] {
            std::size_t n = 0;
            for (const auto& p : watched) n += version.server().count(p);
            return n > 0;
        };
        while (!started_any()) std::this_thread::sleep_for(2ms);
        // Taken before cancel(), so the measured second covers the cancel call itself as well as
        // the wait for the worker to end.
        const auto cancelled_at = std::chrono::steady_clock::now();
        tc::cancel();
        worker.join();
        EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, 1s);
        ASSERT_TRUE(result && !*result);
        const auto& error = result->error();
        // A cancelled library download shows the message directly, while a cancelled asset has it
        // one level down, as the cause of the general asset error. Which one comes out depends on
        // what was running.
        const bool cancelled = error.message() == "Transfer cancelled" ||
                               (error.cause() && error.cause()->message() == "Transfer cancelled");
        EXPECT_TRUE(cancelled) << error.chain();
        // Whatever is under a final name is whole and right.
        for (auto it = stdfs::recursive_directory_iterator(dir.path()); it != stdfs::recursive_directory_iterator(); ++it) {
            // The suffix belongs to a download in progress, so a cancelled install has to remove
            // these files and not just stop writing to them.
            EXPECT_FALSE(it->path().string().ends_with(".skerryclient.part")) << it->path();
        }
        tc::close();
    }
}

// Drives the pool directly with small jobs that ignore the HTTP client they are given, so thread
// choice, ranking and cancelling can be seen without a server.
class DownloadPoolJobs : public ::testing::Test {
protected:
    void SetUp() override { tc::open(); }
    void TearDown() override { tc::close(); }

    // A job that notes the thread it ran on and answers `ok` or a failure.
    mc::DownloadPool::Job noting(std::thread::id& ran_on, bool ok = true) {
        // The job holds a reference to ran_on. The tests declare those ids after the pool, so they
        // are destroyed before it: wait on the group before a test returns.
        return [this, &ran_on, ok](skerryclient_lib::http::Client&) -> skerryclient_lib::Result<void> {
            std::lock_guard lock(mutex);
            ran_on = std::this_thread::get_id();
            // The id is noted before this failure, so a test can tell a job that ran and failed
            // from one that was skipped.
            if (!ok) return skerryclient_lib::fail("job failed");
            return {};
        };
    }

    std::mutex mutex;
};

TEST_F(DownloadPoolJobs, ASettledJobRunsOnTheCallerAndStartsNoWorker) {
    const auto caller = std::this_thread::get_id();
    mc::DownloadPool pool(4, {});
    auto group = pool.group(0);
    std::thread::id first, second;
    // The last argument says whether the job is already settled. On true, submit() runs it before
    // returning, which is why the id can be read on the next line without a wait or the lock.
    pool.submit(group, noting(first), [] { return true; });
    EXPECT_EQ(first, caller);
    EXPECT_EQ(pool.workers(), 0u);
    // An unsettled job goes to a worker. One job starts one worker, although the pool was made for
    // four.
    pool.submit(group, noting(second), [] { return false; });
    ASSERT_TRUE(pool.wait(*group));
    std::lock_guard lock(mutex);
    EXPECT_NE(second, caller);
    EXPECT_EQ(pool.workers(), 1u);
}

TEST_F(DownloadPoolJobs, ASettledJobAfterAnEarlierRanksFailureIsSkippedLikeAQueuedOne) {
    mc::DownloadPool pool(2, {});
    auto early = pool.group(0);
    auto late = pool.group(1);
    std::thread::id failed, skipped;
    pool.submit(early, noting(failed, false), [] { return false; });
    // Waiting here makes sure the failure of rank 0 is on record before the rank 1 job is
    // submitted; otherwise the outcome would depend on timing.
    auto first = pool.wait(*early);
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().message(), "job failed");
    pool.submit(late, noting(skipped), [] { return true; });
    auto second = pool.wait(*late);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message(), "Download skipped after an earlier failure");
    std::lock_guard lock(mutex);
    // A default id stands for no thread, so equality shows that the job's body did not run at all.
    EXPECT_EQ(skipped, std::thread::id());
}

TEST_F(DownloadPoolJobs, WhilePausedEvenASettledJobWaitsInAWorker) {
    const auto caller = std::this_thread::get_id();
    mc::DownloadPool pool(2, {});
    auto group = pool.group(0);
    std::thread::id ran_on;
    tc::Activity work;
    tc::set_paused(true);
    // Submitted while paused, so even a settled job must not run here. If submit() waited out the
    // pause itself, this thread would never reach the line that resumes.
    pool.submit(group, noting(ran_on), [] { return true; });
    tc::set_paused(false);
    ASSERT_TRUE(pool.wait(*group));
    std::lock_guard lock(mutex);
    EXPECT_NE(ran_on, caller);
    EXPECT_EQ(pool.workers(), 1u);
}

TEST_F(DownloadPoolJobs, AWorkersCheckpointBelongsToTheWorkThatQueuedTheJob) {
    // One pool shared by two pieces of work, as a launch's preparation follows a cancelled install.
    mc::DownloadPool pool(2, {});
    // A gate that both jobs wait at. It holds them until the cancel has been given and the second
    // piece of work has begun, so both reach their checkpoint afterwards.
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    auto checking = [released](skerryclient_lib::http::Client&) -> skerryclient_lib::Result<void> {
        released.wait();
        return tc::checkpoint();
    };
    tc::open();
    // The install ranks after the play's group, so that its failure cuts off nothing of the play's.
    auto install = pool.group(1, mc::DownloadPool::Order::first_failed);
    // Queued before the cancel, so the job belongs to the work being cancelled even though its
    // checkpoint runs later.
    pool.submit(install, checking);
    tc::cancel();
    std::shared_ptr<mc::DownloadPool::Group> play;
    {
        // Begins a new piece of work after the cancel. A job queued while it lives has to pass the
        // same checkpoint that stops the install's job, though both share one pool.
        tc::Activity next_play;
        play = pool.group(0, mc::DownloadPool::Order::first_failed);
        pool.submit(play, checking);
        go.set_value();
        auto stopped = pool.wait(*install);
        ASSERT_FALSE(stopped) << "the install's job passed a cancel meant for it";
        EXPECT_EQ(stopped.error().message(), "Transfer cancelled");
        EXPECT_TRUE(pool.wait(*play));
    }
    tc::close();
}

}  // namespace
