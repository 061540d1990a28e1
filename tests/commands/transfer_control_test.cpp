// Pause and cancel as download loops see them, and through the three status commands.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "command_fixture.hpp"
#include "minecraft/transfer_control.hpp"

namespace {

using namespace skerryclient_lib;
using namespace std::chrono_literals;
namespace tc = skerryclient_lib::transfer_control;

struct OpenTransfer {
    OpenTransfer() { tc::open(); }
    ~OpenTransfer() { tc::close(); }
};

TEST(TransferControl, CheckpointPassesWhenNeitherFlagIsSet) {
    OpenTransfer t;
    EXPECT_TRUE(tc::checkpoint());
}

TEST(TransferControl, PausedCheckpointsWaitAndFailOnceCancelled) {
    OpenTransfer t;
    tc::set_paused(true);
    std::vector<std::future<Result<void>>> waiting;
    for (int i = 0; i < 4; ++i) waiting.push_back(std::async(std::launch::async, [] { return tc::checkpoint(); }));
    for (auto& w : waiting) EXPECT_EQ(w.wait_for(150ms), std::future_status::timeout);
    tc::cancel();
    for (auto& w : waiting) {
        ASSERT_EQ(w.wait_for(2s), std::future_status::ready);
        auto r = w.get();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "Transfer cancelled");
    }
    EXPECT_FALSE(tc::PAUSED.load());
}

TEST(TransferControl, ResumeReleasesWaitingCheckpoints) {
    OpenTransfer t;
    tc::set_paused(true);
    auto waiting = std::async(std::launch::async, [] { return tc::checkpoint(); });
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    tc::set_paused(false);
    ASSERT_EQ(waiting.wait_for(2s), std::future_status::ready);
    EXPECT_TRUE(waiting.get());
}

TEST(TransferControl, StrayCancelLeavesNothingForLaterDownloads) {
    ASSERT_FALSE(tc::active());
    tc::cancel();
    EXPECT_FALSE(tc::status().cancelled);
    // A download outside a transfer command (the launch's preparation) still runs...
    tc::Activity launch;
    EXPECT_TRUE(tc::checkpoint());
    // ...and can itself be cancelled while it runs.
    tc::cancel();
    EXPECT_FALSE(tc::checkpoint());
}

TEST(TransferControl, TheLastDownloadToEndTakesItsCancelAlong) {
    {
        tc::Activity launch;
        tc::cancel();
        EXPECT_FALSE(tc::checkpoint());
    }
    EXPECT_FALSE(tc::status().cancelled);
    {
        tc::Activity next_launch;
        EXPECT_TRUE(tc::checkpoint());
    }
    // A transfer still running keeps the cancel that was meant for it too.
    tc::open();
    {
        tc::Activity launch;
        tc::cancel();
    }
    EXPECT_FALSE(tc::checkpoint());
    tc::close();
    EXPECT_TRUE(tc::checkpoint());
    // A pause outlives the download it held, as outside any transfer.
    {
        tc::Activity launch;
        tc::set_paused(true);
    }
    EXPECT_TRUE(tc::PAUSED.load());
    tc::set_paused(false);
}

TEST(TransferControl, ACancelLeftOnAnEarlierTransferDoesNotFailDownloadsBegunAfterIt) {
    // A transfer still in a request that no cancel interrupts when the page's Cancel came.
    tc::open();
    tc::cancel();
    ASSERT_FALSE(tc::checkpoint());
    {
        // The next Play's downloads outside a transfer, begun while that one winds down.
        tc::Activity next_play;
        EXPECT_TRUE(tc::checkpoint());
        // Their own cancel still stops them.
        tc::cancel();
        EXPECT_FALSE(tc::checkpoint());
    }
    tc::close();
    EXPECT_FALSE(tc::status().cancelled);
}

// A transfer or a download running on a thread of its own, passing a checkpoint when asked.
class Running {
public:
    enum class Kind { transfer, downloads };
    explicit Running(Kind kind) : thread_([this, kind] { run(kind); }) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return begun_; });
    }
    ~Running() { end(); }

    Result<void> checkpoint() {
        std::unique_lock lock(mutex_);
        asked_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return answer_.has_value(); });
        auto out = std::move(*answer_);
        answer_.reset();
        return out;
    }
    void end() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    void run(Kind kind) {
        std::optional<tc::Activity> activity;
        if (kind == Kind::transfer) tc::open();
        else activity.emplace();
        std::unique_lock lock(mutex_);
        begun_ = true;
        changed_.notify_all();
        for (;;) {
            changed_.wait(lock, [&] { return asked_ || ending_; });
            if (!asked_) break;
            asked_ = false;
            lock.unlock();
            auto r = tc::checkpoint();
            lock.lock();
            answer_ = std::move(r);
            changed_.notify_all();
        }
        lock.unlock();
        if (kind == Kind::transfer) tc::close();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool begun_ = false, asked_ = false, ending_ = false;
    std::optional<Result<void>> answer_;
    std::thread thread_;
};

TEST(TransferControl, ACancelStopsTheWorkRunningWhenPressedWhateverBeginsAfterIt) {
    Running install(Running::Kind::transfer);
    tc::cancel();
    // Another transfer opens and the next Play's downloads begin before the install looks again.
    Running between(Running::Kind::transfer);
    Running play(Running::Kind::downloads);
    auto stopped = install.checkpoint();
    ASSERT_FALSE(stopped) << "a later start undid the cancel";
    EXPECT_EQ(stopped.error().message(), "Transfer cancelled");
    EXPECT_TRUE(between.checkpoint());
    EXPECT_TRUE(play.checkpoint());
    EXPECT_TRUE(tc::status().cancelled);
    // A pause pressed now holds the work that still runs, not the cancelled install.
    tc::set_paused(true);
    EXPECT_TRUE(tc::status().paused);
    EXPECT_FALSE(install.checkpoint());
    tc::set_paused(false);
    install.end();
    EXPECT_FALSE(tc::status().cancelled);
    // The next cancel stops what runs then, both of them.
    tc::cancel();
    EXPECT_FALSE(between.checkpoint());
    EXPECT_FALSE(play.checkpoint());
}

TEST(TransferControl, OpenResetsCountersAndCloseKeepsThem) {
    tc::open();
    tc::add_total(10);
    tc::add_downloaded(4);
    tc::set_counts(3, 9);
    tc::add_downloaded(2);
    tc::close();
    auto s = tc::status();
    EXPECT_EQ(s.downloaded, 5u);
    EXPECT_EQ(s.total, 9u);
    tc::open();
    EXPECT_EQ(tc::status().downloaded, 0u);
    tc::close();
}

class TransferCommands : public commands_test::CommandTest {};

TEST_F(TransferCommands, StatusBeforeAnyTransfer) {
    EXPECT_EQ(call("get_transfer_status").text, R"({"cancelled":false,"downloaded":0,"paused":false,"total":0})");
}

TEST_F(TransferCommands, PauseCancelPauseSequence) {
    OpenTransfer t;
    EXPECT_EQ(call("set_transfer_paused", {{"paused", true}}).text, R"({"cancelled":false,"paused":true})");
    EXPECT_EQ(call("cancel_transfer").text, R"({"cancelled":true,"paused":false})");
    EXPECT_EQ(call("set_transfer_paused", {{"paused", true}}).text, R"({"cancelled":true,"paused":false})");
    tc::add_total(5);
    EXPECT_EQ(call("get_transfer_status").text, R"({"cancelled":true,"downloaded":0,"paused":false,"total":5})");
}

TEST_F(TransferCommands, IdleCancelClearsAStrayPauseAndLeavesNothingBehind) {
    ASSERT_FALSE(tc::active());
    tc::reset();  // counters are process-wide; earlier tests leave theirs
    EXPECT_EQ(call("set_transfer_paused", {{"paused", true}}).text, R"({"cancelled":false,"paused":true})");
    EXPECT_EQ(call("get_transfer_status").text, R"({"cancelled":false,"downloaded":0,"paused":true,"total":0})");
    // The answer says the pause is gone, and so it is.
    EXPECT_EQ(call("cancel_transfer").text, R"({"cancelled":true,"paused":false})");
    EXPECT_EQ(call("get_transfer_status").text, R"({"cancelled":false,"downloaded":0,"paused":false,"total":0})");
    // No cancel is left to fail the next transfer; a pause can be set again.
    {
        OpenTransfer next;
        EXPECT_TRUE(tc::checkpoint());
    }
    EXPECT_EQ(call("set_transfer_paused", {{"paused", true}}).text, R"({"cancelled":false,"paused":true})");
    EXPECT_EQ(call("set_transfer_paused", {{"paused", false}}).text, R"({"cancelled":false,"paused":false})");
}

TEST(TransferControl, IdleCancelReleasesAWaitingCheckpoint) {
    // A waiter outside any transfer (paused before the launch's preparation marked itself).
    tc::set_paused(true);
    auto waiting = std::async(std::launch::async, [] { return tc::checkpoint(); });
    EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
    tc::cancel();
    ASSERT_EQ(waiting.wait_for(1s), std::future_status::ready);
    EXPECT_TRUE(waiting.get());
}

TEST_F(TransferCommands, PausedTakesOnlyABoolean) {
    EXPECT_EQ(call("set_transfer_paused", {{"paused", "yes"}}).error(),
              R"(invalid args `paused` for command `set_transfer_paused`: invalid type: string "yes", expected a boolean)");
    EXPECT_EQ(call("set_transfer_paused", {{"paused", 1}}).error(),
              "invalid args `paused` for command `set_transfer_paused`: invalid type: integer `1`, expected a boolean");
}

}  // namespace
