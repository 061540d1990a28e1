// Asynchronous commands: spawned at once, run on the blocking pool, answered exactly once after
// their events, with the launch flag and transfers handled around the body.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <stdexcept>

#include "commands/frame.hpp"
#include "commands/launch_flag.hpp"
#include "support/fake_host.hpp"
#include "transfer/transfer_control.hpp"

namespace {

using namespace skerryclient_lib;
using namespace skerryclient_lib::commands;
using namespace std::chrono_literals;
using testing_support::Delivery;
using testing_support::FakeHost;

// Gates that a test opens to let a body finish.
struct Gate {
    // The promise can be fulfilled only once, while the shared future lets several bodies wait for
    // the same opening. `opened` is built from `open`, so it must stay declared after it.
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    // Counts bodies that have entered and is not lowered when they leave, so it gives the total
    // entries during one test.
    std::atomic<int> inside{0};
};

// The command table is static and its bodies capture nothing, so they reach the current test's
// gate through this pointer.
Gate* gate = nullptr;

// Counts itself in, emits step 1, blocks until release(), then emits step 2. The count rises
// before the first event, so a successful wait_inside() does not prove that step 1 was delivered.
// The gate pointer is used without a null check and must be set before a body runs.
void wait_at_gate(Call& call) {
    gate->inside.fetch_add(1);
    call.emit("step", Json{{"n", 1}});
    gate->opened.wait();
    call.emit("step", Json{{"n", 2}});
}

// Built on first use and shared by the tests in the process, so an entry must keep no state of a
// single test.
const CommandTable& async_table() {
    static const CommandTable table = [] {
        CommandTable t;
        t.add({.name = "slow_echo", .mode = Mode::async, .params = {{"name", Kind::text}}, .body = [](Call& call) -> Reply {
                   wait_at_gate(call);
                   return call.args.text("name");
               }});
        // The quotes and the line feed are there to show that the answer carries the message
        // escaped.
        t.add({.name = "throwing", .mode = Mode::async, .body = [](Call&) -> Reply {
                   throw std::runtime_error("bad \"state\"\nhere");
               }});
        // An int is not a std::exception, so there is no message to quote and the answer should
        // end at "panicked".
        t.add({.name = "throwing_plain", .mode = Mode::async, .body = [](Call&) -> Reply { throw 42; }});
        // Two nested errors: the test expects the outer message alone in the answer, without the
        // os error.
        t.add({.name = "failing", .mode = Mode::async, .body = [](Call&) -> Reply {
                   return fail(Error("Could not read file", Error("No such file or directory (os error 2)")));
               }});
        t.add({.name = "nothing", .mode = Mode::async, .body = [](Call&) -> Reply { return nullptr; }});
        t.add({.name = "launch_like",
               .mode = Mode::async,
               .params = {{"profileId", Kind::text}},
               .launch_flag = true,
               .body = [](Call& call) -> Reply {
                   wait_at_gate(call);
                   return nullptr;
               }});
        // The status is copied before the body changes anything, so the reply shows what the
        // transfer opened with. The 7 and the pause are left behind for the test to look at after
        // the command ended.
        t.add({.name = "transferring", .mode = Mode::async, .transfer = true, .body = [](Call&) -> Reply {
                   auto s = transfer_control::status();
                   transfer_control::add_downloaded(7);
                   transfer_control::set_paused(true);
                   // Whether the body's own work is cancelled.
                   return Json{{"cancelled", transfer_control::cancelled()}, {"downloaded", s.downloaded},
                               {"paused", s.paused}};
               }});
        // The body always throws, so `finish` always gets a failed reply and may call
        // reply.error() without checking.
        t.add({.name = "finishing",
               .mode = Mode::async,
               .transfer = true,
               .body = [](Call&) -> Reply { throw std::runtime_error("gone"); },
               .finish = [](Call& call, const Reply& reply) {
                   // Records whether the transfer is still open at this moment, which lets the
                   // test place this step after the close.
                   call.emit("closed", Json{{"error", reply.error().message()},
                                            {"transferOpen", transfer_control::active()}});
                   throw std::runtime_error("the window went away");
               }});
        // Downloads outside a transfer: one checkpoint once the gate opens.
        t.add(
            {.name = "downloading", .mode = Mode::async, .downloads = true, .body = [](Call& call) -> Reply {
                 wait_at_gate(call);
                 // The gate holds the body before this checkpoint, so a test can cancel first and
                 // be certain that the checkpoint comes later.
                 SKERRY_CHECK(transfer_control::checkpoint());
                 return transfer_control::status().downloaded;
             }});
        // Neither a transfer nor downloads (a search): one checkpoint once the gate opens.
        t.add({.name = "looking_up", .mode = Mode::async, .body = [](Call& call) -> Reply {
                   wait_at_gate(call);
                   SKERRY_CHECK(transfer_control::checkpoint());
                   return "found";
               }});
        // Asks for the launch flag but is refused in `prepare`, so a busy flag afterwards would
        // mean that the refusal had taken it.
        t.add({.name = "refusing",
               .mode = Mode::async,
               .prepare = [](Call&) -> Result<void> { return fail("Session id is blank"); },
               .launch_flag = true,
               .body = [](Call&) -> Reply { return nullptr; }});
        return t;
    }();
    return table;
}

class AsyncFrame : public ::testing::Test {
protected:
    void SetUp() override { gate = &gate_; }
    void TearDown() override {
        // A test that stopped at a failed ASSERT may not have opened its gate, and its bodies
        // would wait forever.
        release();
        // Let bodies that still hold the gate finish before it goes away.
        std::this_thread::sleep_for(50ms);
        gate = nullptr;
    }
    void release() {
        // Both a test and TearDown() call this, and a second set_value() on the same promise would
        // throw.
        if (!released_) gate_.open.set_value();
        released_ = true;
    }
    // Polls up to 500 times at 10 ms, about 5 seconds, then reports failure instead of hanging.
    bool wait_inside(int n) {
        for (int i = 0; i < 500 && gate_.inside.load() < n; ++i) std::this_thread::sleep_for(10ms);
        return gate_.inside.load() >= n;
    }

    Gate gate_;
    bool released_ = false;
    std::shared_ptr<FakeHost> host = FakeHost::create([](shell::Invocation inv) {
        // An unknown name gives null, and the false returned here tells the host that nobody took
        // the call. The invocation is moved only after its command name has been used.
        const auto* command = async_table().find(inv.command);
        if (!command) return false;
        run_command(*command, std::move(inv));
        return true;
    });
};

TEST_F(AsyncFrame, AnswersAfterControlReturnedAndAfterItsEvents) {
    auto answer = host->invoke("slow_echo", Json{{"name", "a"}});
    // invoke() returned: the dispatcher gave control back while the body still waits.
    ASSERT_TRUE(wait_inside(1));
    // The gate is still shut, so an answer within these 50 ms would have overtaken the body.
    EXPECT_EQ(answer.wait_for(50ms), std::future_status::timeout);
    release();
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
    // The answer is compared as JSON text, so the string a arrives with its quotes.
    EXPECT_EQ(answer.get().text, "\"a\"");

    auto log = host->deliveries();
    // One step before the gate, one after it and a single answer, which must be last.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].name, "step");
    EXPECT_EQ(log[1].payload, (Json{{"n", 2}}));
    EXPECT_EQ(log[2].kind, Delivery::Kind::answer);
}

TEST_F(AsyncFrame, TwoSlowCallsRunSideBySide) {
    auto first = host->invoke("slow_echo", Json{{"name", "one"}});
    auto second = host->invoke("slow_echo", Json{{"name", "two"}});
    // Both bodies are inside at once: neither waits for the other to end.
    ASSERT_TRUE(wait_inside(2));
    release();
    EXPECT_EQ(first.get().text, "\"one\"");
    EXPECT_EQ(second.get().text, "\"two\"");
}

TEST_F(AsyncFrame, MalformedPayloadIsRejectedByTheTask) {
    // The number 3 stands where text is declared. The untouched entry count then shows that the
    // body did not run.
    auto answer = host->invoke("slow_echo", Json{{"name", 3}}).get();
    EXPECT_EQ(answer.error(), "invalid args `name` for command `slow_echo`: invalid type: integer `3`, expected a string");
    EXPECT_EQ(gate_.inside.load(), 0);
}

TEST_F(AsyncFrame, ThrowingBodyAnswersBackgroundTaskFailed) {
    auto answer = host->invoke("throwing").get();
    ASSERT_FALSE(answer.ok);
    const auto text = answer.error();
    const std::string prefix = "Background task failed: task ";
    ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
    // What is left starts with the task number, as in `12 panicked with message ...`. The space is
    // then at index 2, the digits before it must be above zero, and the remainder is compared
    // exactly.
    auto rest = text.substr(prefix.size());
    auto space = rest.find(' ');
    EXPECT_GT(std::stoull(rest.substr(0, space)), 0u);
    EXPECT_EQ(rest.substr(space), R"( panicked with message "bad \"state\"\nhere")");

    auto plain = host->invoke("throwing_plain").get().error();
    EXPECT_TRUE(plain.ends_with(" panicked")) << plain;
}

TEST_F(AsyncFrame, ErrorsAnswerTheirOutermostMessageAndNothingAnswersNull) {
    EXPECT_EQ(host->invoke("failing").get().error(), "Could not read file");
    auto nothing = host->invoke("nothing").get();
    EXPECT_TRUE(nothing.ok);
    EXPECT_EQ(nothing.text, "null");
}

TEST_F(AsyncFrame, LaunchFlagRefusesASecondLaunchUntilTheFirstAnswered) {
    auto first = host->invoke("launch_like", Json{{"profileId", "p"}});
    // The first call must be inside its body before the next ones are sent, or it would be open
    // which of them gets the flag.
    ASSERT_TRUE(wait_inside(1));
    // Arguments are decoded before the flag is looked at.
    EXPECT_EQ(host->invoke("launch_like", Json::object()).get().error(),
              "invalid args `profileId` for command `launch_like`: command launch_like missing required key profileId");
    EXPECT_EQ(host->invoke("launch_like", Json{{"profileId", "p"}}).get().error(),
              "A launch or launcher update is already in progress");
    release();
    ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
    // Read straight after the answer without polling, so the flag has to be released before the
    // answer goes out.
    EXPECT_FALSE(LAUNCH_BUSY.load());
}

TEST_F(AsyncFrame, LaunchFlagIsReleasedAfterAThrowAndNotTakenByARefusal) {
    EXPECT_EQ(host->invoke("refusing").get().error(), "Session id is blank");
    EXPECT_FALSE(LAUNCH_BUSY.load());
    // Taking the flag by hand shows that it was free. A second try_take() gives an empty guard
    // while this one lives, and reset() hands the flag back.
    auto guard = LaunchGuard::try_take();
    ASSERT_TRUE(guard);
    EXPECT_FALSE(LaunchGuard::try_take());
    guard.reset();
    EXPECT_FALSE(LAUNCH_BUSY.load());
}

TEST_F(AsyncFrame, TheClosingStepSeesTheOutcomeAfterTheTransferClosedAndBeforeTheAnswer) {
    auto answer = host->invoke("finishing").get();
    EXPECT_TRUE(answer.error().ends_with(R"(panicked with message "gone")")) << answer.error();
    auto log = host->deliveries();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].name, "closed");
    EXPECT_EQ(log[0].payload, (Json{{"error", answer.error()}, {"transferOpen", false}}));
    // Its own throw did not cost the call its answer.
    EXPECT_EQ(log[1].kind, Delivery::Kind::answer);
}

TEST_F(AsyncFrame, TransferOpensUncancelledAndClosesItsPause) {
    // This transfer stays open while the command runs, so two transfers overlap until close()
    // below.
    transfer_control::open();  // an earlier transfer, paused then cancelled
    transfer_control::add_downloaded(100);
    transfer_control::set_paused(true);
    transfer_control::cancel();

    auto answer = host->invoke("transferring").get();
    EXPECT_EQ(answer.value(), (Json{{"cancelled", false}, {"downloaded", 0}, {"paused", false}}));
    auto after = transfer_control::status();
    EXPECT_FALSE(after.paused);
    // The earlier transfer's cancel stays with it while it runs, and goes when it ends.
    EXPECT_TRUE(after.cancelled);
    // 7 and not 107: the count of 100 was reset when the command's transfer opened, and its own 7
    // remained.
    EXPECT_EQ(after.downloaded, 7u);
    transfer_control::close();
    EXPECT_FALSE(transfer_control::status().cancelled);
}

TEST_F(AsyncFrame, ACommandThatIsNoTransferWorkIsNeitherHeldNorStoppedByTheTransferControls) {
    transfer_control::open();  // a transfer running beside it, paused
    transfer_control::set_paused(true);
    auto paused = host->invoke("looking_up");
    // The body has started under the pause, so its checkpoint is the only place left where the
    // pause could hold it.
    ASSERT_TRUE(wait_inside(1));
    release();
    ASSERT_EQ(paused.wait_for(5s), std::future_status::ready) << "the look-up waited on the transfer's pause";
    EXPECT_EQ(paused.get().value(), "found");
    transfer_control::cancel();
    auto cancelled = host->invoke("looking_up");
    ASSERT_EQ(cancelled.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(cancelled.get().value(), "found");
    EXPECT_FALSE(transfer_control::checkpoint());  // the transfer itself is stopped
    transfer_control::close();
}

TEST_F(AsyncFrame, DownloadsOutsideATransferCanBeCancelledAndLeaveNoCancelBehind) {
    transfer_control::open();
    transfer_control::add_downloaded(5);
    // Leaves a closed transfer with a count of 5, which a download outside a transfer must not
    // reset.
    transfer_control::close();

    auto answer = host->invoke("downloading");
    ASSERT_TRUE(wait_inside(1));
    // Sent while the body waits at the gate, so the checkpoint behind the gate is certain to see
    // it.
    transfer_control::cancel();
    release();
    ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(answer.get().error(), "Transfer cancelled");
    // Nothing was reset, and the cancel ended with the download it stopped.
    EXPECT_EQ(transfer_control::status().downloaded, 5u);
    EXPECT_FALSE(transfer_control::status().cancelled);
    EXPECT_FALSE(transfer_control::active());
}

}  // namespace
