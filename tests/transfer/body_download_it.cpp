// The one body download against a loopback fake: a pause ends the request and the Resume asks for
// the rest, a body that had all come before the pause is complete, the waits for a 429 and
// between attempts hear the controls, and only a stalled link (never a slow one) fails.
#include "transfer/body_download.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "fakes/fake_server.hpp"
#include "support/eventually.hpp"
#include "support/random_bytes.hpp"
#include "support/scratch_dir.hpp"
#include "transfer/transfer_control.hpp"

namespace bd = skerryclient_lib::body_download;
namespace tc = skerryclient_lib::transfer_control;
using namespace std::chrono_literals;
using skerryclient_lib::Result;
namespace stdfs = std::filesystem;

namespace {

using skerry_test::eventually;

// Runs a download of /f.bin on a worker thread while the test's thread pauses, resumes or cancels
// it. The worker fills sink_, then stores result_, and sets finished_ last. Tests may poll the
// sink's size and finished() while it runs, but take the result through result(), which joins
// first.
class BodyDownload : public ::testing::Test {
  protected:
    void SetUp() override {
        // Tests shorten these settings, which outlast the fixture unless TearDown puts them back.
        saved_ = bd::tuning();
        tc::open();
        body_ = skerry_test::random_bytes(400'000, 11);
        // Answers ranges as a file server does.
        server_.route("GET", "/f.bin", [this](const skerry_test::RecordedRequest&) {
            auto r = skerry_test::reply(200, body_, "application/octet-stream");
            r.byte_ranges = true;
            return r;
        });
    }
    // A test that stopped at a failed ASSERT may leave its worker paused or waiting for a held
    // answer. Lifting the pause and releasing the answer lets it end, since the worker is joined
    // only when the fixture is destroyed, after this.
    void TearDown() override {
        tc::set_paused(false);
        server_.release("/f.bin");
        tc::close();
        bd::set_tuning(saved_);
    }

    // Runs the download on a worker thread of this test's work.
    void start(bd::Download d) {
        // Overwrites whatever address the caller set, so tests give start() only the other
        // options.
        d.url = server_.url("/f.bin");
        worker_ = std::jthread(tc::carried([this, d] {
            skerryclient_lib::http::Client client;
            result_ = bd::fetch(client, d, sink_);
            // Set after result_ is stored, so a true finished() means the outcome is there.
            finished_ = true;
        }));
    }
    bool finished() const { return finished_.load(); }
    // Call it once for each start(): joining the same thread twice throws.
    Result<bd::Fetched> result() {
        worker_.join();
        return *result_;
    }
    // Sends the next answer chunked and holds its end; once the sink holds `bytes`, a pause must end
    // the request, and the Resume follows. False when either never happened.
    bool pause_at_the_held_end(bd::Download d, std::size_t bytes) {
        // Limited to one answer, so that the request sent by the Resume is not held as well.
        server_.fault("/f.bin", {.hold_end = true, .times = 1});
        start(d);
        if (!eventually([&] { return sink_.size() == bytes; })) return false;
        tc::set_paused(true);
        // The pause stays on until the server has seen the connection close. Lifting it sooner
        // could let the first request simply carry on, and no Resume would be tested. It is lifted
        // even when the wait fails, so the worker is not left paused.
        const bool ended = eventually([&] { return server_.hung_up("/f.bin") == 1; });
        tc::set_paused(false);
        return ended;
    }
    // One element for each request, in the order the server recorded them; an empty string means
    // the request asked for the whole body.
    std::vector<std::string> ranges() const {
        std::vector<std::string> out;
        for (const auto& r : server_.requests()) out.push_back(r.header("range"));
        return out;
    }

    skerry_test::FakeServer server_;
    skerry_test::EndpointsOverride trust_{std::map<std::string, std::string>{}};
    std::string body_;
    // The limit of 1 GiB is far above the bodies used here, so a refusal by the sink needs a
    // smaller one, as in ASinkRefusalIsNotRetried.
    bd::MemorySink sink_{1ull << 30, "too large"};
    std::optional<Result<bd::Fetched>> result_;
    std::atomic<bool> finished_{false};
    // Declared after the server, the sink and the result it uses, so that on destruction it is
    // joined before they go.
    std::jthread worker_;
    bd::Tuning saved_;
};

TEST_F(BodyDownload, APauseEndsTheRequestAndTheResumeAsksOnlyForTheRest) {
    // 400,000 bytes in pieces of 8,000 make 50 pieces, about 250 ms at 5 ms each. That leaves time
    // for the pause to land in the middle of the body.
    server_.fault("/f.bin", {.trickle_bytes = 8'000, .trickle_every = 5ms});
    start({.expected_size = body_.size()});
    ASSERT_TRUE(eventually([&] { return sink_.size() > 50'000; }));
    tc::set_paused(true);
    // Nothing more is read once the request has ended.
    ASSERT_TRUE(skerry_test::comes_to_rest([&] { return sink_.size(); }));
    // Read only after the sink has come to rest, because bytes already under way may land after
    // the pause is set. The Resume must ask from exactly this count: with 56,000 bytes kept, the
    // header is "bytes=56000-".
    const std::uint64_t kept = sink_.size();
    EXPECT_LT(kept, body_.size());
    EXPECT_FALSE(finished());
    tc::set_paused(false);
    auto r = result();
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(sink_.body(), body_);
    const auto asked = ranges();
    // An ASSERT, since the lines below index both elements.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], "");
    EXPECT_EQ(asked[1], "bytes=" + std::to_string(kept) + "-");
}

// Two ways to learn that a body cut off by a pause was already whole. With 400,000 expected and
// 400,000 kept, the count alone proves it. With the size unknown, the Resume has to ask for
// "bytes=400000-", which lies past the end of the file.
struct LastBlock {
    const char* name;
    bool size_known;
    std::size_t requests;  // a known size needs no second request; otherwise the 416 completes
};
// GoogleTest finds this by argument lookup and prints the case's name in place of the struct's raw
// bytes.
void PrintTo(const LastBlock& c, std::ostream* os) {
    *os << c.name;
}
class BodyDownloadLastBlock : public BodyDownload, public ::testing::WithParamInterface<LastBlock> {};

TEST_P(BodyDownloadLastBlock, APauseAfterTheWholeBodyCameCompletesOnResume) {
    // An expected_size of 0 means the size is not known.
    ASSERT_TRUE(
        pause_at_the_held_end({.expected_size = GetParam().size_known ? body_.size() : 0}, body_.size()))
        << "the pause did not end the request";
    auto r = result();
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(sink_.body(), body_);
    EXPECT_EQ(server_.count("/f.bin"), GetParam().requests);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Sizes, BodyDownloadLastBlock,
                         ::testing::Values(LastBlock{"SizeKnown", true, 1},
                                           LastBlock{"SizeUnknown", false, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BodyDownload, ACancelWhilePausedEndsItAndAsksNothingMore) {
    server_.fault("/f.bin", {.trickle_bytes = 8'000, .trickle_every = 5ms});
    start({});
    ASSERT_TRUE(eventually([&] { return sink_.size() > 0; }));
    tc::set_paused(true);
    ASSERT_TRUE(eventually([&] { return server_.count("/f.bin") == 1; }));
    tc::cancel();
    // The pause is never lifted here, so the join returns only if the cancel reaches a paused
    // download.
    auto r = result();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Transfer cancelled");
    EXPECT_EQ(server_.count("/f.bin"), 1u);
}

// A 429 first, then the body.
void rate_limited_once(skerry_test::FakeServer& server, const std::string& body, const std::string& after) {
    // The handler captures by value, and copies of it must still share one count. The pointer
    // gives them that, while the body and the header text are copied and outlive the caller's
    // arguments.
    auto asked = std::make_shared<std::atomic<int>>(0);
    server.route("GET", "/f.bin", [=](const skerry_test::RecordedRequest&) {
        // The old value is compared, so only the first request gets the 429 and later ones get the
        // body.
        if ((*asked)++ == 0) {
            auto r = skerry_test::reply(429, "slow down");
            r.headers = {{"Retry-After", after}};
            return r;
        }
        return skerry_test::reply(200, body, "application/octet-stream");
    });
}

TEST_F(BodyDownload, ARetryAfterWaitIsHeldByAPause) {
    rate_limited_once(server_, body_, "1");
    // Taken before the request goes out. The 1 s wait starts when the 429 arrives, a little later,
    // so looking at 1500 ms leaves up to half a second for that delay.
    const auto asked_at = std::chrono::steady_clock::now();
    start({.rate_limit_waits = 1});
    ASSERT_TRUE(eventually([&] { return server_.count("/f.bin") == 1; }));
    tc::set_paused(true);
    // Past the Retry-After the paused download still asks nothing.
    std::this_thread::sleep_until(asked_at + 1500ms);
    EXPECT_EQ(server_.count("/f.bin"), 1u);
    EXPECT_FALSE(finished());
    tc::set_paused(false);
    auto r = result();
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(sink_.body(), body_);
    EXPECT_EQ(server_.count("/f.bin"), 2u);
}

TEST_F(BodyDownload, ARetryAfterWaitEndsAtACancel) {
    rate_limited_once(server_, body_, "3600");
    // The longest wait allowed is raised to the hour the server asks for, so the download settles
    // into a wait that only the cancel can end within the test's time.
    start({.rate_limit_waits = 1, .max_rate_limit_wait = 3600s});
    ASSERT_TRUE(eventually([&] { return server_.count("/f.bin") == 1; }));
    tc::cancel();
    // Polled before the join, so that an unheard cancel is reported before anything blocks on the
    // worker.
    ASSERT_TRUE(eventually([&] { return finished(); })) << "the cancel was not heard in the wait";
    auto r = result();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Transfer cancelled");
    EXPECT_EQ(server_.count("/f.bin"), 1u);
}

TEST_F(BodyDownload, WithoutWaitsA429IsTheStatusError) {
    rate_limited_once(server_, body_, "1");
    // With no rate limit waits asked for, the 429 is handed to this function, and its text becomes
    // the download's error.
    start({.status_error = [](long s, const std::string&) {
        return skerryclient_lib::Error("status " + std::to_string(s));
    }});
    auto r = result();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "status 429");
}

TEST_F(BodyDownload, FailedAttemptsMoveToTheFallbackAndEndInTheRoadsMessage) {
    // The whole struct is replaced, so the stall limit in force is passed along with the shorter
    // step between attempts.
    bd::set_tuning({.stall_limit = saved_.stall_limit, .retry_step = 1ms});
    server_.fault("/f.bin", {.status = 503});
    server_.serve_text("/mirror.bin", body_);
    // The first attempt meets the 503, the second goes to the mirror and succeeds, and the third
    // is not needed. Hence one request at each address.
    start({.fallbacks = {server_.url("/mirror.bin")}, .attempts = 3});
    auto r = result();
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(sink_.body(), body_);
    EXPECT_EQ(server_.count("/f.bin"), 1u);
    EXPECT_EQ(server_.count("/mirror.bin"), 1u);
}

TEST_F(BodyDownload, EveryAttemptFailingGivesTheLastErrorInTheRoadsWords) {
    bd::set_tuning({.stall_limit = saved_.stall_limit, .retry_step = 1ms});
    server_.fault("/f.bin", {.status = 503});
    // Without a fallback all three attempts go to the same address. after_attempts gets the error
    // of the last one and wraps it, so the message below holds both the wording given here and the
    // status error.
    start({.attempts = 3, .after_attempts = [](skerryclient_lib::Error last) {
               return skerryclient_lib::Error("gave up: " + last.message());
           }});
    auto r = result();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "gave up: HTTP status 503 for " + server_.url("/f.bin"));
    EXPECT_EQ(server_.count("/f.bin"), 3u);
}

TEST_F(BodyDownload, ASinkRefusalIsNotRetried) {
    bd::set_tuning({.stall_limit = saved_.stall_limit, .retry_step = 1ms});
    // A limit of 1,000 bytes against a body of 400,000. Another attempt would meet the same
    // refusal, so a single request is expected although three attempts are allowed.
    bd::MemorySink small(1000, "Body too large");
    skerryclient_lib::http::Client client;
    auto r = bd::fetch(client, {.url = server_.url("/f.bin"), .attempts = 3}, small);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Body too large");
    EXPECT_EQ(server_.count("/f.bin"), 1u);
}

TEST_F(BodyDownload, ASlowBodyLongerThanTheStallLimitCompletesAndAStalledOneFails) {
    // The body comes as 20 pieces 150 ms apart, about 3 s in all. A limit of 1 s on the whole
    // transfer would fail it, but the limit on silence does not, since the gaps stay near 150 ms.
    bd::set_tuning({.stall_limit = 1s, .retry_step = 1ms});
    // Some three seconds in all, never a second without a byte.
    server_.fault("/f.bin", {.trickle_bytes = 20'000, .trickle_every = 150ms});
    start({});
    auto r = result();
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(sink_.body(), body_);

    // Now the server stops after 10,000 bytes, so the silence outlasts the 1 s limit. A fresh sink
    // is used because sink_ still holds the first body.
    server_.fault("/f.bin", {.hold_at = 10'000});
    bd::MemorySink stalled(1ull << 30, "too large");
    skerryclient_lib::http::Client client;
    auto s = bd::fetch(client, {.url = server_.url("/f.bin")}, stalled);
    ASSERT_FALSE(s);
    EXPECT_NE(s.error().message().find("error sending request"), std::string::npos) << s.error().message();
}

TEST_F(BodyDownload, APauseLongerThanTheStallLimitResumes) {
    bd::set_tuning({.stall_limit = 1s, .retry_step = 1ms});
    server_.fault("/f.bin", {.trickle_bytes = 8'000, .trickle_every = 5ms});
    start({.expected_size = body_.size()});
    ASSERT_TRUE(eventually([&] { return sink_.size() > 0; }));
    tc::set_paused(true);
    std::this_thread::sleep_for(2500ms);  // a lower bound: a longer pause proves the same
    // The pause has lasted two and a half times the stall limit. Were it counted as a stall, the
    // download would have failed by now.
    EXPECT_FALSE(finished());
    tc::set_paused(false);
    auto r = result();
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(sink_.body(), body_);
}

TEST_F(BodyDownload, AClientsLimitOnTheWholeRequestDoesNotApplyToABody) {
    // Some three seconds of body through a client whose other requests end after one.
    server_.fault("/f.bin", {.trickle_bytes = 20'000, .trickle_every = 150ms});
    skerryclient_lib::http::Client client({.total_timeout = 1s});
    // Fetched on the test's own thread, since nothing has to be paused or cancelled meanwhile.
    auto r = bd::fetch(client, {.url = server_.url("/f.bin")}, sink_);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(sink_.body(), body_);
}

// What the server does while a download is paused, and what the Resume must end with.
struct ResumeAnswer {
    const char* name;
    // What the server gives to name a version of the file. With an ETag or a date the Resume can
    // send an If-Range; with none it can only compare sizes and offsets.
    skerry_test::FakeServer::Validators validators;
    // The first body has 400,000 bytes; the longer one has 450,000 and the shorter one 100,000.
    enum class Change { none, longer, shorter } change;
    // Empty when the server answers the Range as it should.
    std::optional<skerry_test::FakeServer::RangeAnswer> misanswer;
    bool new_body;         // the download ends with the new version's bytes, else the first's
    std::size_t requests;  // in all: a start over costs one more
    bool if_range;         // the resumed request carried an If-Range
};
void PrintTo(const ResumeAnswer& c, std::ostream* os) {
    *os << c.name;
}

class BodyDownloadResume : public BodyDownload, public ::testing::WithParamInterface<ResumeAnswer> {};

// Paused mid-body, the server answers as the case says; the download ends with the whole of one
// version of the file, never the head of one and the tail of another.
TEST_P(BodyDownloadResume, ResumeEndsWithTheWholeOfOneVersion) {
    const auto& c = GetParam();
    server_.serve_body("/f.bin", body_, c.validators);
    server_.fault("/f.bin", {.trickle_bytes = 8'000, .trickle_every = 5ms});
    start({});
    // The threshold lies above the 100,000 bytes of the shorter body, so a Range from `kept`
    // starts past that body's end and draws the 416 the case needs. Some 150,000 bytes are still
    // to come, about 90 ms of trickle for the pause to land in.
    ASSERT_TRUE(eventually([&] { return sink_.size() > 250'000; }));
    tc::set_paused(true);
    ASSERT_TRUE(skerry_test::comes_to_rest([&] { return sink_.size(); }));
    const std::uint64_t kept = sink_.size();
    ASSERT_LT(kept, body_.size());
    // Everything from here to the end of the pause changes the server while no request is running.
    // Lifting the pause earlier could let the Resume meet the old file or a correct answer.
    server_.clear_fault("/f.bin");
    std::string now = body_;
    if (c.change == ResumeAnswer::Change::longer) now = skerry_test::random_bytes(body_.size() + 50'000, 12);
    if (c.change == ResumeAnswer::Change::shorter) now = skerry_test::random_bytes(100'000, 13);
    if (c.change != ResumeAnswer::Change::none) server_.change_body("/f.bin", now);
    if (c.misanswer) server_.misanswer_range("/f.bin", *c.misanswer);
    tc::set_paused(false);
    auto r = result();
    ASSERT_TRUE(r) << r.error().message();
    // Compared inside EXPECT_TRUE so that a failure prints the sizes and not two bodies of several
    // hundred thousand bytes.
    EXPECT_TRUE(sink_.body() == (c.new_body ? now : body_))
        << "got " << sink_.body().size() << " bytes, of which the first " << kept << " were kept";
    // The reported size covers the final body only; bytes thrown away by a start over do not
    // count.
    EXPECT_EQ(r->size, sink_.body().size());
    const auto asked = server_.requests();
    ASSERT_EQ(asked.size(), c.requests);
    EXPECT_EQ(asked[1].header("range"), "bytes=" + std::to_string(kept) + "-");
    EXPECT_EQ(!asked[1].header("if-range").empty(), c.if_range);
    // A start over asks for the whole body, with nothing that could narrow it.
    if (c.requests == 3) {
        EXPECT_EQ(asked[2].header("range"), "");
    }
}

using V = skerry_test::FakeServer::Validators;
using RA = skerry_test::FakeServer::RangeAnswer;
using Ch = ResumeAnswer::Change;
// A 200 brings the whole file, so it replaces the kept bytes within the second request. A 206 that
// does not fit and a 416 bring nothing that can be used, which costs a third request. For example,
// with no validators and the longer file, the 206 names a total of 450,000 where the first answer
// had 400,000, so the kept bytes are dropped.
INSTANTIATE_TEST_SUITE_P(
    Answers, BodyDownloadResume,
    ::testing::Values(
        ResumeAnswer{"Unchanged", V::etag, Ch::none, {}, false, 2, true},
        ResumeAnswer{"UnchangedByDate", V::last_modified, Ch::none, {}, false, 2, true},
        ResumeAnswer{"UnchangedWithoutValidators", V::none, Ch::none, {}, false, 2, false},
        // The If-Range names the old version: the server sends the new one whole.
        ResumeAnswer{"ChangedWithANewETagAndSize", V::etag, Ch::longer, {}, true, 2, true},
        ResumeAnswer{"ChangedWithANewDate", V::last_modified, Ch::shorter, {}, true, 2, true},
        // Nothing names the version: the new total (or a 416 of a shorter file) shows the change.
        ResumeAnswer{"ChangedLongerWithoutValidators", V::none, Ch::longer, {}, true, 3, false},
        ResumeAnswer{"ChangedShorterWithoutValidators", V::none, Ch::shorter, {}, true, 3, false},
        ResumeAnswer{"A206FromAnotherOffset", V::etag, Ch::none, RA::other_offset, false, 3, true},
        ResumeAnswer{"A206OfAnotherTotal", V::etag, Ch::none, RA::other_total, false, 3, true},
        ResumeAnswer{"ABare416", V::etag, Ch::none, RA::bare_416, false, 3, true},
        ResumeAnswer{"A200OfTheWholeBody", V::etag, Ch::none, RA::whole_body, false, 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BodyDownload, ASecondResumedAnswerThatDoesNotContinueTheBodyFails) {
    server_.serve_body("/f.bin", body_);
    server_.fault("/f.bin", {.trickle_bytes = 8'000, .trickle_every = 5ms});
    const auto pause_mid_body = [&] {
        tc::set_paused(true);
        ASSERT_TRUE(skerry_test::comes_to_rest([&] { return sink_.size(); }));
        ASSERT_FALSE(finished());
    };
    start({});
    ASSERT_TRUE(eventually([&] { return sink_.size() > 100'000; }));
    pause_mid_body();
    server_.misanswer_range("/f.bin", skerry_test::FakeServer::RangeAnswer::other_offset);
    // This Resume brings the count to 3: the first request, the one answered from the wrong
    // offset, and the start over.
    tc::set_paused(false);
    // Started over once: the whole body again, from its first byte.
    ASSERT_TRUE(eventually([&] { return server_.count("/f.bin") == 3 && sink_.size() > 100'000; }));
    pause_mid_body();
    // The download has already started over once, so a second answer from the wrong offset must
    // end in an error and not in another round.
    server_.misanswer_range("/f.bin", skerry_test::FakeServer::RangeAnswer::other_offset);
    tc::set_paused(false);
    auto r = result();
    ASSERT_FALSE(r) << "took " << sink_.size() << " bytes";
    EXPECT_EQ(r.error().message(), "Could not resume the download of " + server_.url("/f.bin") +
                                       ": the server's answer does not continue the file");
}

TEST_F(BodyDownload, ABodyEndingShortOfItsAnnouncedLengthFails) {
    const std::size_t n = body_.size();
    server_.route("GET", "/f.bin", [this, n](const skerry_test::RecordedRequest&) {
        auto r = skerry_test::reply(200, body_.substr(0, n / 2), "application/octet-stream");
        // The answer is a 200 with 200,000 bytes, while this header announces 400,000. The error
        // has to name both numbers.
        r.headers.emplace_back("Content-Range", "bytes 0-" + std::to_string(n - 1) + "/" + std::to_string(n));
        return r;
    });
    start({});
    auto r = result();
    ASSERT_FALSE(r) << "answered success with " << sink_.size() << " bytes";
    EXPECT_EQ(r.error().message(), "Download of " + server_.url("/f.bin") + " ended at " +
                                       std::to_string(n / 2) + " of the " + std::to_string(n) +
                                       " bytes its server announced");
}

// A body of unknown length (sent chunked) cut by a pause, and a bare 416 to its Resume: nothing
// shows the kept bytes are the whole, so the body starts over rather than passing as complete.
TEST_F(BodyDownload, ABare416ToTheResumeOfABodyOfUnknownLengthStartsItOver) {
    const std::size_t n = body_.size();
    auto first = std::make_shared<std::atomic<bool>>(true);
    server_.route("GET", "/f.bin", [this, n, first](const skerry_test::RecordedRequest& r) {
        // The 416 carries no Content-Range, so it does not tell the file's total size.
        if (!r.header("range").empty()) return skerry_test::reply(416, "");
        // exchange returns true only once: the first request gets 200,000 bytes and a later one
        // without a Range gets all 400,000. The half is therefore what the pause leaves in the
        // sink.
        const std::string bytes = first->exchange(false) ? body_.substr(0, n / 2) : body_;
        return skerry_test::reply(200, bytes, "application/octet-stream");
    });
    ASSERT_TRUE(pause_at_the_held_end({}, n / 2)) << "the pause did not end the request";
    auto r = result();
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_TRUE(sink_.body() == body_) << "kept " << sink_.size() << " of " << n << " bytes";
    // The whole exchange in order: the first request, the Resume from byte 200,000 that meets the
    // 416, and the start over without a Range.
    EXPECT_EQ(ranges(), (std::vector<std::string>{"", "bytes=" + std::to_string(n / 2) + "-", ""}));
}

TEST_F(BodyDownload, AResumeWhosePartFileIsGoneStartsThatFileOver) {
    namespace pf = skerryclient_lib::part_file;
    skerry_test::ScratchDir dir;
    auto part = pf::PartFile::create(dir / "f.skerryclient.part");
    ASSERT_TRUE(part) << part.error().message();
    bd::FileSink sink(*part, 1ull << 30, "too large");
    server_.serve_body("/f.bin", body_);
    server_.fault("/f.bin", {.trickle_bytes = 8'000, .trickle_every = 5ms});
    std::optional<Result<bd::Fetched>> outcome;
    // start() writes to the sink in memory, so the file sink needs a worker of its own. It comes
    // after the sink and the outcome, and so is joined before they are destroyed.
    std::jthread worker(tc::carried([&] {
        skerryclient_lib::http::Client client;
        outcome = bd::fetch(client, {.url = server_.url("/f.bin")}, sink);
    }));
    ASSERT_TRUE(eventually([&] { return sink.size() > 50'000; }));
    tc::set_paused(true);
    ASSERT_TRUE(eventually([&] { return server_.count("/f.bin") == 1 && !server_.requests().empty(); }));
    // Gives bytes already under way time to land before the file is removed.
    std::this_thread::sleep_for(50ms);
    // The sink has counted more than 50,000 bytes, but the file that held them is now gone.
    // Resuming from that count would leave a file without its head, so the second request must ask
    // for the whole body.
    stdfs::remove(dir / "f.skerryclient.part");
    server_.clear_fault("/f.bin");
    tc::set_paused(false);
    worker.join();
    ASSERT_TRUE(*outcome) << outcome->error().message();
    ASSERT_TRUE(part->finish());
    EXPECT_TRUE(skerry_test::read_file(dir / "f.skerryclient.part") == body_);
    const auto asked = ranges();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], "") << "a Range for bytes nobody has";
}

TEST(BodyDownloadRetryAfter, ReadsSecondsDatesAndTheResetHeader) {
    struct Case {
        skerryclient_lib::http::Headers headers;
        std::chrono::milliseconds want;
    };
    // Spaces around the number are ignored, and 999999 s is cut to 86400 s, one day. A date in the
    // past means no wait, x-ratelimit-reset is read as seconds to wait, and with neither header
    // the wait is 1 s.
    for (const Case& c : {Case{{{"retry-after", "7"}}, 7s}, Case{{{"retry-after", " 2 "}}, 2s},
                          Case{{{"retry-after", "999999"}}, 86400s}, Case{{{"x-ratelimit-reset", "4"}}, 4s},
                          Case{{{"retry-after", "Wed, 21 Oct 2015 07:28:00 GMT"}}, 0s}, Case{{}, 1s}}) {
        skerryclient_lib::http::Response r;
        r.status = 429;
        r.headers = c.headers;
        // The case without headers has no first element to show, hence the check.
        EXPECT_EQ(bd::retry_after(r), c.want) << (c.headers.empty() ? "" : c.headers[0].second);
    }
}

}  // namespace
