// Pause, cancel and status through the three transfer commands.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "command_fixture.hpp"
#include "support/transfer_work.hpp"
#include "transfer/transfer_control.hpp"

namespace {

using namespace skerryclient_lib;
using namespace std::chrono_literals;
using transfer_test::OpenTransfer;
using transfer_test::Running;
namespace tc = skerryclient_lib::transfer_control;

class TransferCommands : public commands_test::CommandTest {};

TEST_F(TransferCommands, StatusBeforeAnyTransfer) {
    EXPECT_EQ(call("get_transfer_status").text,
              R"({"cancelled":false,"downloaded":0,"paused":false,"total":0})");
}

TEST_F(TransferCommands, PauseCancelPauseSequence) {
    OpenTransfer t;
    EXPECT_EQ(call("set_transfer_paused", {{"paused", true}}).text, R"({"cancelled":false,"paused":true})");
    // Cancelling clears the pause. The pause asked for next is answered false, since only
    // cancelled work is left and there is nothing to hold.
    EXPECT_EQ(call("cancel_transfer").text, R"({"cancelled":true,"paused":false})");
    EXPECT_EQ(call("set_transfer_paused", {{"paused", true}}).text, R"({"cancelled":true,"paused":false})");
    // The counters do not depend on the cancel flag: a total added after the cancel still shows in
    // the status.
    tc::add_total(5);
    EXPECT_EQ(call("get_transfer_status").text,
              R"({"cancelled":true,"downloaded":0,"paused":false,"total":5})");
}

TEST_F(TransferCommands, AnIdlePauseHoldsNothingAndAnIdleCancelLeavesNothingBehind) {
    // The test needs an idle process; with a transfer open, the pause below would be taken and
    // answered true.
    ASSERT_FALSE(tc::active());
    tc::reset();  // counters are process-wide; earlier tests leave theirs
    // With nothing running the pause is not taken, and the answer says so.
    EXPECT_EQ(call("set_transfer_paused", {{"paused", true}}).text, R"({"cancelled":false,"paused":false})");
    // The answer confirms the cancel, but the status read right after shows false, because no
    // running work was there to keep it.
    EXPECT_EQ(call("cancel_transfer").text, R"({"cancelled":true,"paused":false})");
    EXPECT_EQ(call("get_transfer_status").text,
              R"({"cancelled":false,"downloaded":0,"paused":false,"total":0})");
    // Neither is left to hold or fail the next transfer; a pause can be set on it.
    OpenTransfer next;
    EXPECT_TRUE(tc::checkpoint());
    EXPECT_EQ(call("set_transfer_paused", {{"paused", true}}).text, R"({"cancelled":false,"paused":true})");
    EXPECT_EQ(call("set_transfer_paused", {{"paused", false}}).text, R"({"cancelled":false,"paused":false})");
}

TEST_F(TransferCommands, AResumeIsNeverRefused) {
    OpenTransfer cancelled_one;
    // This cancel belongs to the transfer already open. It stays in the status for the rest of the
    // test, because `cancelled_one` lives to the end.
    EXPECT_EQ(call("cancel_transfer").text, R"({"cancelled":true,"paused":false})");
    {
        // Downloads begun after the cancel, paused while the cancelled transfer still winds down.
        Running later(Running::Kind::downloads);
        // Both flags can be true at once: the cancel is that of the earlier transfer and the pause
        // holds the later downloads. Without those downloads the same call answers paused false,
        // as in PauseCancelPauseSequence.
        EXPECT_EQ(call("set_transfer_paused", {{"paused", true}}).text,
                  R"({"cancelled":true,"paused":true})");
    }
    // Only cancelled work runs now, and the Resume is still taken.
    EXPECT_EQ(call("set_transfer_paused", {{"paused", false}}).text, R"({"cancelled":true,"paused":false})");
    Running next(Running::Kind::downloads);
    // The checkpoint is asked for on another thread so that the wait below can tell a held one,
    // which times out, from one that passes.
    auto passed = std::async(std::launch::async, [&] { return next.checkpoint(); });
    ASSERT_EQ(passed.wait_for(5s), std::future_status::ready) << "the next downloads were held";
    EXPECT_TRUE(passed.get());
}

TEST_F(TransferCommands, PausedTakesOnlyABoolean) {
    // The message names the argument, the command and the value received; text is shown in quotes
    // and a number in backticks. The number 1 is not taken as true.
    EXPECT_EQ(
        call("set_transfer_paused", {{"paused", "yes"}}).error(),
        R"(invalid args `paused` for command `set_transfer_paused`: invalid type: string "yes", expected a boolean)");
    EXPECT_EQ(call("set_transfer_paused", {{"paused", 1}}).error(),
              "invalid args `paused` for command `set_transfer_paused`: invalid type: integer `1`, expected "
              "a boolean");
}

}  // namespace
