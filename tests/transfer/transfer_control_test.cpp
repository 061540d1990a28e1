// Pause and cancel as download loops see them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/transfer_work.hpp"
#include "transfer/transfer_control.hpp"

namespace {

using namespace skerryclient_lib;
using namespace std::chrono_literals;
using transfer_test::OpenTransfer;
using transfer_test::Running;
namespace tc = skerryclient_lib::transfer_control;

TEST(TransferControl, CheckpointPassesWhenNeitherFlagIsSet) {
    OpenTransfer t;
    EXPECT_TRUE(tc::checkpoint());
}

TEST(TransferControl, PausedCheckpointsWaitAndFailOnceCancelled) {
    OpenTransfer t;
    tc::set_paused(true);
    std::vector<std::future<Result<void>>> waiting;
    for (int i = 0; i < 4; ++i)
        waiting.push_back(std::async(std::launch::async, [] { return tc::checkpoint(); }));
    for (auto& w : waiting) EXPECT_EQ(w.wait_for(150ms), std::future_status::timeout);
    tc::cancel();
    for (auto& w : waiting) {
        ASSERT_EQ(w.wait_for(2s), std::future_status::ready);
        auto r = w.get();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "Transfer cancelled");
    }
    EXPECT_FALSE(tc::status().paused);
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
    // A pause ends with the download it held: the next one is not held by it.
    {
        tc::Activity launch;
        tc::set_paused(true);
        EXPECT_TRUE(tc::held());
    }
    EXPECT_FALSE(tc::status().paused);
    tc::Activity next_launch;
    EXPECT_FALSE(tc::held());
    EXPECT_TRUE(tc::checkpoint());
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

// A checkpoint of `work` run on another thread, for a caller that must not block on it.
std::future<Result<void>> checkpoint_apart(Running& work) {
    return std::async(std::launch::async, [&work] { return work.checkpoint(); });
}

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

TEST(TransferControl, APauseHoldsTheWorkRunningWhenPressedWhateverBeginsOrEndsAfterIt) {
    Running install(Running::Kind::transfer);
    tc::set_paused(true);
    // One of the install's pool jobs, waiting in its checkpoint.
    auto job = std::async(std::launch::async, [ticket = install.ticket()] {
        tc::Bind bound(ticket);
        return tc::checkpoint();
    });
    {
        // The pack check opens and closes a transfer; the next Play's downloads begin.
        Running check(Running::Kind::transfer);
        auto passed = checkpoint_apart(check);
        ASSERT_EQ(passed.wait_for(5s), std::future_status::ready) << "work begun after the Pause was held";
        EXPECT_TRUE(passed.get());
    }
    Running play(Running::Kind::downloads);
    auto play_passed = checkpoint_apart(play);
    ASSERT_EQ(play_passed.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(play_passed.get());
    EXPECT_TRUE(install.ticket().held()) << "another command's open or close released the pause";
    EXPECT_TRUE(tc::status().paused);
    EXPECT_FALSE(play.ticket().held());
    // The install's end takes its pause along: its job goes on, and nothing running is held.
    install.end();
    ASSERT_EQ(job.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(job.get());
    EXPECT_FALSE(tc::status().paused);
}

TEST(TransferControl, PausesResumesAndCancelsInSeededOrdersHoldAndStopExactlyTheWorkRunningWhenPressed) {
    struct Modelled {
        std::unique_ptr<Running> run;
        std::string name;
        bool held = false;
        bool cancelled = false;
    };
    int seeds = 200;
    if (const char* n = std::getenv("SKERRY_SEQUENCE_SEEDS")) seeds = std::max(1, std::atoi(n));
    for (int seed = 1; seed <= seeds; ++seed) {
        std::mt19937 random(static_cast<std::uint32_t>(seed));
        std::vector<Modelled> works;
        std::vector<tc::Ticket> ended;
        std::vector<std::string> steps;
        int named = 0;
        const auto trace = [&] {
            std::string out = "seed " + std::to_string(seed) + ":";
            for (const auto& step : steps) out += " " + step + ";";
            return out;
        };
        const auto pick = [&](auto&& accept) -> Modelled* {
            std::vector<Modelled*> fit;
            for (auto& w : works)
                if (accept(w)) fit.push_back(&w);
            return fit.empty() ? nullptr : fit[random() % fit.size()];
        };
        for (int step = 0; step < 24; ++step) {
            switch (random() % 7) {
                case 0:
                case 1:
                    if (works.size() < 4) {
                        const bool transfer = random() % 2 == 0;
                        Modelled w;
                        w.name = (transfer ? "t" : "d") + std::to_string(++named);
                        w.run = std::make_unique<Running>(transfer ? Running::Kind::transfer
                                                                   : Running::Kind::downloads);
                        steps.push_back("begin " + w.name);
                        works.push_back(std::move(w));
                    }
                    break;
                case 2:
                    if (!works.empty()) {
                        const std::size_t i = random() % works.size();
                        steps.push_back("end " + works[i].name);
                        ended.push_back(works[i].run->ticket());
                        works[i].run->end();
                        works.erase(works.begin() + static_cast<std::ptrdiff_t>(i));
                    }
                    break;
                case 3:
                    steps.push_back("pause");
                    tc::set_paused(true);
                    for (auto& w : works) w.held = !w.cancelled;
                    break;
                case 4:
                    steps.push_back("resume");
                    tc::set_paused(false);
                    for (auto& w : works) w.held = false;
                    break;
                case 5:
                    steps.push_back("cancel");
                    tc::cancel();
                    for (auto& w : works) {
                        w.cancelled = true;
                        w.held = false;
                    }
                    break;
                default:
                    if (Modelled* w = pick([](const Modelled& m) { return !m.held; })) {
                        steps.push_back("checkpoint " + w->name);
                        auto r = checkpoint_apart(*w->run);
                        ASSERT_EQ(r.wait_for(5s), std::future_status::ready)
                            << trace() << " a free work waited";
                        ASSERT_EQ(static_cast<bool>(r.get()), !w->cancelled) << trace();
                    }
                    break;
            }
            bool any_held = false, any_cancelled = false;
            for (const auto& w : works) {
                ASSERT_EQ(w.run->ticket().held(), w.held) << trace() << " held: " << w.name;
                ASSERT_EQ(w.run->ticket().cancelled(), w.cancelled) << trace() << " cancelled: " << w.name;
                any_held = any_held || w.held;
                any_cancelled = any_cancelled || w.cancelled;
            }
            for (const auto& t : ended)
                ASSERT_FALSE(t.held()) << trace() << " an ended work's ticket is held";
            const auto status = tc::status();
            ASSERT_EQ(status.paused, any_held) << trace();
            ASSERT_EQ(status.cancelled, any_cancelled) << trace();
            // A helper nobody bound waits while any running work is held.
            ASSERT_EQ(tc::Ticket().held(), any_held) << trace();
        }
        works.clear();
        const auto after = tc::status();
        ASSERT_FALSE(after.paused) << trace() << " a pause outlived its work";
        ASSERT_FALSE(after.cancelled) << trace();
        Running next(Running::Kind::transfer);
        auto passed = checkpoint_apart(next);
        ASSERT_EQ(passed.wait_for(5s), std::future_status::ready) << trace() << " the next work was held";
        ASSERT_TRUE(passed.get()) << trace() << " the next work was cancelled";
    }
    tc::set_paused(false);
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

TEST(TransferControl, AnIdlePauseDoesNotHoldAHelperLeftUnbound) {
    // A waiter outside any work, paused before the launch's preparation marked itself.
    tc::set_paused(true);
    auto waiting = std::async(std::launch::async, [] { return tc::checkpoint(); });
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(waiting.get());
    tc::set_paused(false);
}

}  // namespace
