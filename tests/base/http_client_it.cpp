/*
 * Runs the HTTP client against a fake server in the same process and checks both ends: what the
 * client returns, and what the server recorded. Tests set up routes and faults first, then send a
 * request, stream a body through callbacks or fetch a list of URLs at once. Callbacks can refuse
 * the headers, stop the body or hold the transfer, and their errors must reach the caller. Several
 * tests depend on real time, so their delays and limits are chosen with wide gaps between them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "base/http.hpp"
#include "fakes/fake_server.hpp"

namespace http = skerryclient_lib::http;
using skerry_test::Fault;
using skerry_test::FakeServer;
using skerry_test::RecordedRequest;
using skerry_test::Reply;

namespace {

// The location goes into the header as given, so callers can pass a path such as /new or a full
// URL on another server.
Reply redirect_to(const std::string& location, int status = 302) {
    Reply r;
    r.status = status;
    r.headers = {{"Location", location}};
    return r;
}

// The letters repeat every 26 bytes, so losing a block whose size is a power of two shifts the
// rest and shows up when bodies are compared.
std::string big_body(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

class HttpClient : public ::testing::Test {
protected:
    // Declared first, so it is built before the trust override and destroyed after it. GoogleTest
    // makes a new fixture for each test, so routes, faults and recorded requests do not carry
    // over.
    FakeServer server;
    skerry_test::EndpointsOverride trust{{}};  // trusts the test CA
};

TEST_F(HttpClient, AnswersStatusHeadersAndBodyOverTls) {
    server.route("GET", "/doc", [](const RecordedRequest&) {
        Reply r;
        r.body = "hello";
        r.headers = {{"X-Thing", "Value"}};
        return r;
    });
    http::Client client;
    http::Request req = skerry_test::get_request(server.url("/doc?a=1"));
    req.headers = {{"Accept", "text/plain"}};
    auto res = client.send(req);
    ASSERT_TRUE(res) << res.error().chain();
    EXPECT_EQ(res->status, 200);
    EXPECT_TRUE(res->ok());
    EXPECT_EQ(res->body, "hello");
    EXPECT_EQ(res->content_length, 5u);
    EXPECT_EQ(res->header("x-thing"), "Value");
    EXPECT_EQ(res->header("X-THING"), "Value");
    // Compares each stored name with a lowered copy of itself, so names must already be in lower
    // case. The cast is needed because tolower is undefined for negative char values.
    for (const auto& [name, value] : res->headers) EXPECT_EQ(name, [&] {
            std::string l = name;
            for (auto& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return l;
        }());
    EXPECT_EQ(res->effective_url, server.url("/doc?a=1"));

    const auto log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    // The recorded query starts after the question mark.
    EXPECT_EQ(log[0].query, "a=1");
    EXPECT_EQ(log[0].header("user-agent"), "SkerryClient/1.3.14");
    EXPECT_EQ(log[0].header("accept"), "text/plain");
}

TEST_F(HttpClient, SendsMethodAndBody) {
    // The wildcard takes any method, and the reply repeats the method and body, so the answer
    // itself shows what went over the wire.
    server.route("*", "/echo", [](const RecordedRequest& r) {
        Reply reply;
        reply.body = r.method + ":" + r.body;
        return reply;
    });
    http::Client client;
    for (const std::string method : {"POST", "PUT", "DELETE", "PATCH"}) {
        http::Request req = skerry_test::get_request(server.url("/echo"));
        req.method = method;
        req.body = R"({"k":1})";
        req.headers = {{"Content-Type", "application/json"}};
        auto res = client.send(req);
        ASSERT_TRUE(res) << res.error().chain();
        EXPECT_EQ(res->body, method + R"(:{"k":1})");
    }
    // With no body set, a POST must still complete; the echo then ends right after the colon.
    http::Request empty_post = skerry_test::get_request(server.url("/echo"));
    empty_post.method = "POST";
    auto res = client.send(empty_post);
    ASSERT_TRUE(res) << res.error().chain();
    EXPECT_EQ(res->body, "POST:");
}

TEST_F(HttpClient, HeadGivesLengthWithoutBody) {
    server.serve_text("/file", big_body(1000));
    http::Client client;
    http::Request req = skerry_test::get_request(server.url("/file"));
    req.method = "HEAD";
    auto res = client.send(req);
    ASSERT_TRUE(res) << res.error().chain();
    EXPECT_EQ(res->status, 200);
    // The length is the one announced for the 1000-byte file. A client that waited for those bytes
    // after a HEAD would hang until a timeout.
    EXPECT_EQ(res->content_length, 1000u);
    EXPECT_TRUE(res->body.empty());
}

TEST_F(HttpClient, ErrorStatusIsAnAnswerNotAFailure) {
    server.serve_text("/x", "fine");
    server.fault("/x", Fault{.status = 500});
    http::Client client;
    auto res = client.send(skerry_test::get_request(server.url("/x")));
    // A 500 must arrive as a value: callers look at the status or ok(), and an error result is
    // kept for requests that got no usable answer.
    ASSERT_TRUE(res) << res.error().chain();
    EXPECT_EQ(res->status, 500);
    EXPECT_FALSE(res->ok());
}

TEST_F(HttpClient, FollowsRedirectsAndReportsTheLastAnswer) {
    server.route("GET", "/old", [](const RecordedRequest&) {
        // The relative path has to be resolved against the request's URL, which is why
        // effective_url below is a full address.
        Reply r = redirect_to("/new", 301);
        r.headers.emplace_back("X-Only-On-Redirect", "1");
        return r;
    });
    server.serve_text("/new", "moved here");
    http::Client client;
    auto res = client.send(skerry_test::get_request(server.url("/old")));
    ASSERT_TRUE(res) << res.error().chain();
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, "moved here");
    EXPECT_EQ(res->effective_url, server.url("/new"));
    // Headers gathered from the 301 must be dropped once the next answer begins, or callers would
    // mix two answers.
    EXPECT_FALSE(res->header("x-only-on-redirect"));
}

TEST_F(HttpClient, StopsAtTheRedirectLimit) {
    server.route("GET", "/loop", [](const RecordedRequest&) { return redirect_to("/loop"); });
    http::Client client(http::ClientOptions{.max_redirects = 3});
    auto res = client.send(skerry_test::get_request(server.url("/loop")));
    ASSERT_FALSE(res);
    // The beginning is fixed by the client; the reason after it is left open here.
    EXPECT_TRUE(res.error().message().starts_with("error sending request for url (" + server.url("/loop") + "): "))
        << res.error().message();
    // The first request plus three followed redirects make four; the fourth answer asks for one
    // redirect too many.
    EXPECT_EQ(server.count("/loop"), 4u);
}

TEST_F(HttpClient, RefusesRedirectsToOtherProtocols) {
    server.route("GET", "/to-file", [](const RecordedRequest&) { return redirect_to("file:///etc/passwd"); });
    server.route("GET", "/to-ftp", [](const RecordedRequest&) { return redirect_to("ftp://127.0.0.1/x"); });
    http::Client client;
    for (const char* path : {"/to-file", "/to-ftp"}) {
        auto res = client.send(skerry_test::get_request(server.url(path)));
        EXPECT_FALSE(res) << path;
    }
    // The protocol limit covers the first URL as well as redirect targets.
    EXPECT_FALSE(client.send(skerry_test::get_request("file:///etc/passwd")));
}

TEST_F(HttpClient, AVerifiedDownloadNeverFollowsARedirectOffHttps) {
    // A second server without TLS stands for the address off https; its own request log shows
    // whether anything reached it.
    FakeServer plain(/*tls=*/false);
    plain.serve_text("/archive", "bytes in the clear");
    server.route("GET", "/archive",
                 [&](const RecordedRequest&) { return redirect_to(plain.url("/archive")); });
    server.route("GET", "/hop", [](const RecordedRequest&) { return redirect_to("/still-https"); });
    server.serve_text("/still-https", "over tls");
    http::Client client;

    auto download = skerry_test::get_request(server.url("/archive"));
    // The rule is set on the request, so the same client can follow this redirect later for a
    // request without it.
    download.https_redirects_only = true;
    auto refused = client.send(download);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "error sending request for url (" + server.url("/archive") +
                                             "): refused a redirect off https to " + plain.url("/archive"));
    // The refusal has to come before the next request goes out; an error raised only after contact
    // would leave an entry in this log.
    EXPECT_EQ(plain.requests().size(), 0u) << "nothing reaches the plain address";

    // A redirect that stays on https passes under the same flag, so the rule is about leaving
    // https and not about redirects in general.
    auto hop = skerry_test::get_request(server.url("/hop"));
    hop.https_redirects_only = true;
    auto followed = client.send(hop);
    ASSERT_TRUE(followed) << followed.error().chain();
    EXPECT_EQ(followed->body, "over tls");

    // Other requests keep following such a redirect.
    auto plain_answer = client.send(skerry_test::get_request(server.url("/archive")));
    ASSERT_TRUE(plain_answer) << plain_answer.error().chain();
    EXPECT_EQ(plain_answer->body, "bytes in the clear");
}

// One way for the server to misbehave, together with the client limits that should catch it. The
// name goes into the trace of a failed check.
struct FaultCase {
    const char* name;
    Fault fault;
    http::ClientOptions options;
};

TEST_F(HttpClient, MisbehavingServersGiveClearErrors) {
    const std::string body = big_body(64 * 1024);
    // The limits are far from the faults: an answer delayed by 3 s meets a total of 300 ms, and 10
    // bytes every 400 ms is about 25 bytes a second against a floor of 1000. The first two cases
    // need no limit, as the transfer itself breaks.
    const FaultCase cases[] = {
        {"truncated", Fault{.truncate_at = 1000}, {}},
        {"dropped", Fault{.drop = true}, {}},
        {"slow answer past the total limit", Fault{.delay = std::chrono::seconds(3)},
         {.total_timeout = std::chrono::milliseconds(300)}},
        {"trickle under the low-speed limit", Fault{.trickle_bytes = 10, .trickle_every = std::chrono::milliseconds(400)},
         {.low_speed_bytes = 1000, .low_speed_time = std::chrono::seconds(1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.serve_text("/f", body);
        server.fault("/f", c.fault);
        // Options are given at construction, so each case builds its own client.
        http::Client client(c.options);
        http::Request req = skerry_test::get_request(server.url("/f"));
        req.headers = {{"Authorization", "Bearer secret-token-123"}};
        auto res = client.send(req);
        ASSERT_FALSE(res);
        const std::string& msg = res.error().message();
        EXPECT_TRUE(msg.starts_with("error sending request for url (" + server.url("/f") + "): ")) << msg;
        // The prefix alone is not enough; some reason must follow it.
        EXPECT_GT(msg.size(), ("error sending request for url (" + server.url("/f") + "): ").size());
        // The whole chain is searched, since request headers could slip into a cause as easily as
        // into the top message. Error texts end up in logs, where a bearer token must not appear.
        EXPECT_EQ(res.error().chain().find("secret-token-123"), std::string::npos);
        server.clear_fault("/f");
    }
}

TEST_F(HttpClient, PerRequestTimeoutOverridesTheClients) {
    server.serve_text("/slow", "late");
    server.fault("/slow", Fault{.delay = std::chrono::milliseconds(800)});
    // The answer takes 800 ms: too long for the client's 200 ms, well within the request's 20 s.
    // It succeeds only if the request's value replaces the client's, not if the smaller of the two
    // wins.
    http::Client client(http::ClientOptions{.total_timeout = std::chrono::milliseconds(200)});
    http::Request req = skerry_test::get_request(server.url("/slow"));
    req.total_timeout = std::chrono::seconds(20);
    auto res = client.send(req);
    ASSERT_TRUE(res) << res.error().chain();
    EXPECT_EQ(res->body, "late");
}

TEST_F(HttpClient, AStallLimitEndsAStalledBodyButNotOneHeldInACheckpoint) {
    using namespace std::chrono_literals;
    const std::string body = big_body(256 * 1024);
    server.serve_text("/stalls", body);
    server.serve_text("/held", body);
    // Both paths send 16 KiB pieces without a pause up to 64 KiB of the 256 KiB, then wait until
    // release is called for that path.
    for (const char* path : {"/stalls", "/held"})
        server.fault(path, Fault{.trickle_bytes = 16 * 1024, .trickle_every = 0ms, .hold_at = 64 * 1024});
    http::Client client;
    http::Request stalled = skerry_test::get_request(server.url("/stalls"));
    stalled.stall_limit = 1s;
    std::string got;
    const http::BodySink collect = [&](std::string_view block) -> skerryclient_lib::Result<void> {
        got.append(block);
        return {};
    };
    auto failed = client.stream(stalled, collect);
    // Released before the assertion, which would leave the test on failure with the path still
    // held.
    server.release("/stalls");
    ASSERT_FALSE(failed) << "a body that stopped coming was waited for";
    // These words are libcurl's own for a transfer under its low-speed limit, so the check tells a
    // stall from other failures.
    EXPECT_NE(failed.error().message().find("Operation too slow"), std::string::npos) << failed.error().chain();

    // Held in the checkpoint (paused) for longer than the limit, the body then goes on.
    got.clear();
    http::Request held = skerry_test::get_request(server.url("/held"));
    held.stall_limit = 1s;
    bool paused_once = false;
    const http::Checkpoint pause_once = [&]() -> skerryclient_lib::Result<void> {
        // Waits until the 64 KiB sent before the hold have arrived, then sleeps 2.5 s, more than
        // twice the 1 s limit, and only then lets the server go on. Time spent inside the
        // checkpoint must therefore not count as a stall. The flag keeps later calls from sleeping
        // again.
        if (!paused_once && got.size() >= 64 * 1024) {
            paused_once = true;
            std::this_thread::sleep_for(2500ms);
            server.release("/held");
        }
        return {};
    };
    auto done = client.stream(held, collect, pause_once);
    ASSERT_TRUE(done) << done.error().chain();
    EXPECT_TRUE(paused_once);
    EXPECT_EQ(got, body);
}

TEST_F(HttpClient, UnreachableHostIsAnError) {
    std::string url;
    {
        // The server lives only inside this block. When it ends the port has no listener, while
        // the URL kept outside still names it.
        FakeServer gone;
        url = gone.url("/x");
    }
    http::Client client(http::ClientOptions{.connect_timeout = std::chrono::seconds(2)});
    auto res = client.send(skerry_test::get_request(url));
    ASSERT_FALSE(res);
    EXPECT_TRUE(res.error().message().starts_with("error sending request for url (" + url + "): "));
}

TEST_F(HttpClient, ReusesTheConnectionAcrossRequests) {
    server.serve_text("/a", "1");
    server.serve_text("/b", "2");
    http::Client first;
    ASSERT_TRUE(first.send(skerry_test::get_request(server.url("/a"))));
    ASSERT_TRUE(first.send(skerry_test::get_request(server.url("/b"))));
    http::Client second;
    ASSERT_TRUE(second.send(skerry_test::get_request(server.url("/a"))));
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 3u);
    // The client's port identifies a connection: equal ports mean the same one was used again. The
    // first client is still alive here and keeps its connection, so the second client's port has
    // to differ.
    EXPECT_EQ(log[0].remote_port, log[1].remote_port);
    EXPECT_NE(log[0].remote_port, log[2].remote_port);
}

TEST_F(HttpClient, StreamsTheBodyBlockByBlockAfterTheHeaders) {
    const std::string body = big_body(2 * 1024 * 1024);
    server.serve_text("/big", body, "application/octet-stream");
    http::Client client;
    std::string received;
    int blocks = 0;
    std::optional<long> status_seen;
    auto res = client.stream(
        skerry_test::get_request(server.url("/big")),
        [&](std::string_view block) -> skerryclient_lib::Result<void> {
            // Sink and header callback share status_seen, which stays empty until the headers have
            // been reported, so a block arriving too early fails here.
            EXPECT_TRUE(status_seen);  // headers come first
            received.append(block);
            ++blocks;
            return {};
        },
        {},
        [&](const http::Response& r) -> skerryclient_lib::Result<void> {
            // At this point the headers are complete and no body has been delivered, so a caller
            // can size or refuse a download from them.
            status_seen = r.status;
            EXPECT_EQ(r.content_length, body.size());
            EXPECT_EQ(r.header("content-type"), "application/octet-stream");
            return {};
        });
    ASSERT_TRUE(res) << res.error().chain();
    EXPECT_EQ(status_seen, 200);
    EXPECT_EQ(received, body);
    // More than one block for 2 MiB shows that the body is passed on as it arrives, not gathered
    // first.
    EXPECT_GT(blocks, 1);
    // Streamed bytes go to the sink alone; keeping them in the response too would hold a large
    // download in memory.
    EXPECT_TRUE(res->body.empty());
}

TEST_F(HttpClient, RefusedHeadersStopBeforeTheBody) {
    server.serve_text("/missing", "nothing");
    server.fault("/missing", Fault{.status = 404});
    http::Client client;
    bool sink_called = false;
    auto res = client.stream(
        skerry_test::get_request(server.url("/missing")),
        [&](std::string_view) -> skerryclient_lib::Result<void> {
            sink_called = true;
            return {};
        },
        {},
        [](const http::Response& r) -> skerryclient_lib::Result<void> {
            // An error from the header callback ends the transfer and becomes its result, so the
            // body of a 404 page never reaches the sink and cannot end up in a file.
            if (r.status == 404) return skerryclient_lib::fail("File not found");
            return {};
        });
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().message(), "File not found");
    EXPECT_FALSE(sink_called);
}

// With an empty body there may be no first block at which to ask the header callback. The refusal
// must still come through, so the callback cannot depend on data arriving.
TEST_F(HttpClient, RefusedHeadersOfAnEmptyBodyAreReported) {
    server.serve_text("/empty", "");
    http::Client client;
    auto res = client.stream(
        skerry_test::get_request(server.url("/empty")), [](std::string_view) -> skerryclient_lib::Result<void> { return {}; }, {},
        [](const http::Response&) -> skerryclient_lib::Result<void> { return skerryclient_lib::fail("no thanks"); });
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().message(), "no thanks");
}

TEST_F(HttpClient, SinkAndCheckpointErrorsComeBackUnchanged) {
    server.serve_text("/big", big_body(512 * 1024));
    // 512 KiB in 16 KiB pieces is 32 pieces, about 10 ms apart, so the transfer lasts long enough
    // to be stopped in the middle.
    server.fault("/big", Fault{.trickle_bytes = 16 * 1024, .trickle_every = std::chrono::milliseconds(10)});
    http::Client client;

    std::size_t got = 0;
    auto by_sink = client.stream(skerry_test::get_request(server.url("/big")), [&](std::string_view block) -> skerryclient_lib::Result<void> {
        got += block.size();
        return skerryclient_lib::fail("Disk full");
    });
    ASSERT_FALSE(by_sink);
    EXPECT_EQ(by_sink.error().message(), "Disk full");
    // No cause and no added prefix: the callback's error is handed back as it is, so callers can
    // tell their own stop from a network failure.
    EXPECT_EQ(by_sink.error().cause(), nullptr);

    got = 0;
    auto by_checkpoint = client.stream(
        skerry_test::get_request(server.url("/big")),
        [&](std::string_view block) -> skerryclient_lib::Result<void> {
            got += block.size();
            return {};
        },
        [&]() -> skerryclient_lib::Result<void> {
            // Waits for the first block, so the cancel falls inside the body and not before it.
            if (got > 0) return skerryclient_lib::fail("Download cancelled");
            return {};
        });
    ASSERT_FALSE(by_checkpoint);
    EXPECT_EQ(by_checkpoint.error().message(), "Download cancelled");
    // Fewer bytes than the full body shows the transfer was cut short, not finished and then
    // reported as cancelled.
    EXPECT_LT(got, 512u * 1024);
}

TEST_F(HttpClient, APausedCheckpointHoldsTheTransferUntilReleased) {
    const std::string body = big_body(256 * 1024);
    server.serve_text("/big", body);
    // 32 pieces 5 ms apart need about 160 ms, so without a working pause the whole body would
    // arrive within the releaser's 500 ms.
    server.fault("/big", Fault{.trickle_bytes = 8 * 1024, .trickle_every = std::chrono::milliseconds(5)});

    // The mutex guards paused and released. The two counters are atomic because the releaser reads
    // them without the lock while the client's thread may write them.
    std::mutex m;
    std::condition_variable cv;
    bool paused = false, released = false;
    std::atomic<std::size_t> got{0};
    std::atomic<int> checkpoint_calls{0};

    std::thread releaser([&] {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return paused; });
        // Both counts are taken after paused is set, when the checkpoint is already waiting for
        // released, so they should stand still from here on.
        const std::size_t at_pause = got.load();
        const int calls_at_pause = checkpoint_calls.load();
        // Unlocked during the sleep, so that the wait in the checkpoint holds the transfer and not
        // a blocked mutex.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(got.load(), at_pause);                   // nothing arrives while paused
        EXPECT_EQ(checkpoint_calls.load(), calls_at_pause);  // and the client does not spin
        lock.lock();
        released = true;
        cv.notify_all();
    });

    http::Client client;
    std::string received;
    auto res = client.stream(
        skerry_test::get_request(server.url("/big")),
        [&](std::string_view block) -> skerryclient_lib::Result<void> {
            received.append(block);
            got += block.size();
            return {};
        },
        [&]() -> skerryclient_lib::Result<void> {
            // Counted before the lock is taken, so a client that kept calling the checkpoint
            // during the pause would be noticed.
            ++checkpoint_calls;
            std::unique_lock lock(m);
            // Pauses once, after the first block. Once paused is true, later calls pass straight
            // through.
            if (got > 0 && !paused) {
                paused = true;
                cv.notify_all();
                cv.wait(lock, [&] { return released; });
            }
            return {};
        });
    {
        // A transfer that failed before pausing must not leave the releaser waiting.
        std::lock_guard lock(m);
        paused = true;
        cv.notify_all();
    }
    // Joined before the assertion below: that one returns on failure, and destroying a thread that
    // is still joinable ends the program.
    releaser.join();
    ASSERT_TRUE(res) << res.error().chain();
    EXPECT_EQ(received, body);
}

TEST_F(HttpClient, TheCheckpointRunsOftenWhileTheNetworkIsSilent) {
    // Silence before the headers and silence inside the body: in both the checkpoint keeps
    // running on a short clock and a cancel ends the request at once.
    server.serve_text("/headers-late", "x");
    server.fault("/headers-late", Fault{.delay = std::chrono::seconds(30)});
    server.serve_text("/stalled-body", big_body(64 * 1024));
    server.fault("/stalled-body", Fault{.trickle_bytes = 100, .trickle_every = std::chrono::seconds(30)});
    http::Client client;
    // In both cases the server stays quiet for 30 s, far beyond the test's bounds, so only the
    // checkpoint can end the request in time.
    for (const char* path : {"/headers-late", "/stalled-body"}) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::chrono::steady_clock::time_point> calls;
        auto res = client.send(skerry_test::get_request(server.url(path)), [&]() -> skerryclient_lib::Result<void> {
            calls.push_back(std::chrono::steady_clock::now());
            // The first call more than 600 ms after the start cancels, which leaves about 900 ms
            // under the bound below for the request to wind up.
            if (calls.back() - start > std::chrono::milliseconds(600)) return skerryclient_lib::fail("Transfer cancelled");
            return {};
        });
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_FALSE(res) << path;
        EXPECT_EQ(res.error().message(), "Transfer cancelled") << path;
        EXPECT_LT(took, std::chrono::milliseconds(1500)) << path;
        // No gap between checks near libcurl's one-second idle progress clock.
        auto longest = std::chrono::steady_clock::duration::zero();
        for (std::size_t i = 1; i < calls.size(); ++i) longest = std::max(longest, calls[i] - calls[i - 1]);
        EXPECT_LT(longest, std::chrono::milliseconds(250)) << path;
        // With fewer than two calls the loop above never runs and longest stays zero, which would
        // pass the gap check; this count rules that out.
        EXPECT_GE(calls.size(), 4u) << path;
    }
}

TEST_F(HttpClient, ConnectionsAreStillReusedAfterACancelledRequest) {
    server.serve_text("/a", "first");
    server.serve_text("/slow", big_body(64 * 1024));
    server.fault("/slow", Fault{.trickle_bytes = 100, .trickle_every = std::chrono::seconds(30)});
    http::Client client;
    int n = 0;
    EXPECT_FALSE(client.send(skerry_test::get_request(server.url("/slow")), [&]() -> skerryclient_lib::Result<void> {
        // Three calls pass and the fourth fails. At 100 bytes every 30 s the body cannot finish
        // before that.
        if (++n > 3) return skerryclient_lib::fail("stop");
        return {};
    }));
    for (int i = 0; i < 3; ++i) {
        auto res = client.send(skerry_test::get_request(server.url("/a")));
        ASSERT_TRUE(res) << res.error().chain();
        EXPECT_EQ(res->body, "first");
    }
    std::vector<int> ports;
    for (const auto& r : server.requests())
        if (r.path == "/a") ports.push_back(r.remote_port);
    ASSERT_EQ(ports.size(), 3u);
    // Equal ports mean that a cancelled transfer left the client able to keep and reuse
    // connections.
    EXPECT_EQ(ports[0], ports[1]);
    EXPECT_EQ(ports[1], ports[2]);
}

TEST_F(HttpClient, GetAllKeepsAtMostTheWidthInFlightAndAnswersEachUrlOnce) {
    // The small answers are 6 bytes and fit under the 4096-byte cap given to get_all; the
    // 5000-byte one does not.
    for (int i = 0; i < 6; ++i) server.serve_text("/doc" + std::to_string(i), "body " + std::to_string(i));
    server.serve_text("/big", big_body(5000));
    // Each answer waits, so a request beyond the width would need a connection of its own.
    for (int i = 0; i < 6; ++i)
        server.fault("/doc" + std::to_string(i),
                     Fault{.status = i == 3 ? 503 : 0, .delay = std::chrono::milliseconds(60)});
    // The order matters: the callback gets an index into this list, so /doc0 to /doc5 are 0 to 5
    // and /big is 6.
    std::vector<std::string> urls;
    for (int i = 0; i < 6; ++i) urls.push_back(server.url("/doc" + std::to_string(i)));
    urls.push_back(server.url("/big"));
    std::vector<int> calls(urls.size(), 0);
    std::vector<std::string> bodies(urls.size());
    std::vector<long> statuses(urls.size(), 0);
    std::string big_error;
    http::get_all(urls, http::ClientOptions{}, 2, 4096, {},
                  [&](std::size_t i, skerryclient_lib::Result<http::Response> r) {
                      // Counting calls for each index shows both a URL left unanswered and one
                      // answered twice.
                      ++calls.at(i);
                      if (!r) {
                          // An answer over the size cap arrives as an error, while the 503 of
                          // /doc3 arrives as a normal response with its status.
                          big_error = r.error().message();
                          return;
                      }
                      statuses[i] = r->status;
                      bodies[i] = r->body;
                  });
    for (std::size_t i = 0; i < urls.size(); ++i) EXPECT_EQ(calls[i], 1) << urls[i];
    for (int i : {0, 1, 2, 4, 5}) {
        EXPECT_EQ(statuses[i], 200);
        EXPECT_EQ(bodies[i], "body " + std::to_string(i));
    }
    EXPECT_EQ(statuses[3], 503);
    EXPECT_EQ(big_error,
              "error sending request for url (" + server.url("/big") + "): the answer is too large");
    std::set<int> ports;
    for (const auto& r : server.requests()) ports.insert(r.remote_port);
    EXPECT_EQ(server.requests().size(), urls.size());
    // Seven requests over at most two ports mean that no more than two connections were opened, so
    // the width held and connections were reused.
    EXPECT_LE(ports.size(), 2u);
}

TEST_F(HttpClient, GetAllAbandonsWhatIsInFlightWhenTheCheckpointFails) {
    server.serve_text("/slow", "late");
    server.fault("/slow", Fault{.delay = std::chrono::seconds(5)});
    std::atomic<int> calls{0};
    const auto start = std::chrono::steady_clock::now();
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        stop = true;
    });
    // A width of 4 lets both URLs be in flight at once. Each answer takes 5 s, and the checkpoint
    // starts failing after about 150 ms.
    http::get_all(
        {server.url("/slow"), server.url("/slow")}, http::ClientOptions{}, 4, 1024,
        [&]() -> skerryclient_lib::Result<void> {
            if (stop) return skerryclient_lib::fail("stopped");
            return {};
        },
        [&](std::size_t, skerryclient_lib::Result<http::Response>) { ++calls; });
    stopper.join();
    // Abandoned URLs get no callback at all, not even an error, so a caller cannot wait for one
    // answer per URL after a stop.
    EXPECT_EQ(calls.load(), 0);
    // Returning within 4 s shows that the call did not wait for the 5 s answers.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

// Uses no fixture, because the fixture would keep the test CA trusted for the whole test.
TEST(HttpTrust, AServerOutsideTheTrustedCaIsRefused) {
    FakeServer server;
    server.serve_text("/x", "secret");
    {
        skerry_test::EndpointsOverride trust{{}};
        http::Client trusted;
        // Shows that the server answers once its CA is trusted, so the refusal further down is
        // about trust and not about a dead server.
        ASSERT_TRUE(trusted.send(skerry_test::get_request(server.url("/x"))));
    }
    // Without the test CA the system store is used, which does not know it.
    const char* saved = std::getenv("SKERRYCLIENT_CA_FILE");
    // If the variable named a CA file here, the next request could succeed or fail for another
    // reason, so the test stops instead.
    ASSERT_EQ(saved, nullptr);
    http::Client client;
    auto res = client.send(skerry_test::get_request(server.url("/x")));
    EXPECT_FALSE(res);
}

TEST(HttpPercentEncode, KeepsOnlyUnreservedBytes) {
    // A space becomes %20 and a plus sign %2B, unlike form encoding, where a plus stands for a
    // space. Bytes are escaped one by one, so a two-byte UTF-8 letter gives two escapes, and the
    // explicit length keeps the NUL in the last input.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b&c=d/e?f#g", "a%20b%26c%3Dd%2Fe%3Ff%23g"},
        {"+%", "%2B%25"},
        {"\xC3\xA9", "%C3%A9"},
        {std::string("\0\xFF", 2), "%00%FF"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(http::percent_encode(in), want) << in;
}

}  // namespace
