/*
 * Checks FakeServer, an in-process HTTP server for tests, by sending it real requests over
 * loopback and comparing statuses, headers, bodies and its request log. The Kit fixture supplies
 * an HTTPS server, a client and a scratch folder; tests that need plain HTTP or a server with its
 * own lifetime build a separate one. A test registers routes, may put a fault on a path, then
 * sends requests and reads the results or the log. The last test checks that an endpoint override
 * applies inside its scope and is undone afterwards.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "config/endpoints.hpp"
#include "base/http.hpp"
#include "fakes/fake_server.hpp"
#include "support/scratch_dir.hpp"

namespace http = skerryclient_lib::http;
using skerry_test::Fault;
using skerry_test::FakeServer;
using skerry_test::RecordedRequest;
using skerry_test::Reply;
using skerryclient_lib::Json;

namespace {

// Members are built in declaration order and destroyed in reverse, so the trust override is in
// place before the client exists and outlasts it.
class Kit : public ::testing::Test {
protected:
    FakeServer server;
    // No endpoint is redirected here; the override is wanted for the test CA, which the client
    // needs to accept the server's certificate.
    skerry_test::EndpointsOverride trust{{}};
    http::Client client;

    skerry_test::ScratchDir dir;

    // Joins status and body, as in "200 [1]", so one comparison checks both. An HTTP error such as
    // 404 is still a result; only a failed exchange records a test failure and gives an empty
    // string, and the test carries on.
    std::string body_of(const std::string& path) {
        auto res = client.send(skerry_test::get_request(server.url(path)));
        EXPECT_TRUE(res) << path << ": " << (res ? "" : res.error().chain());
        return res ? std::to_string(res->status) + " " + res->body : "";
    }
};

TEST_F(Kit, ServesOverHttpsTrustedThroughTheTestCa) {
    EXPECT_TRUE(server.base_url().starts_with("https://127.0.0.1:"));
    EXPECT_EQ(server.base_url(), "https://127.0.0.1:" + std::to_string(server.port()));
    server.serve_json("/doc.json", Json{{"a", 1}});
    auto res = client.send(skerry_test::get_request(server.url("/doc.json")));
    ASSERT_TRUE(res) << res.error().chain();
    EXPECT_EQ(res->body, R"({"a":1})");
    EXPECT_EQ(res->header("content-type"), "application/json");

    // The CA must be a PEM file on disk, since it is handed over by path; its first line is enough
    // to show that.
    std::ifstream ca(skerry_test::test_ca_file());
    std::string first;
    std::getline(ca, first);
    EXPECT_EQ(first, "-----BEGIN CERTIFICATE-----");
}

TEST_F(Kit, ServesFilesAndFolderTrees) {
    dir.write("tree/sub/a.json", "[1]");
    dir.write("tree/b.bin", "bytes");
    // What follows the prefix is looked up under the folder, so /files/sub/a.json reads
    // tree/sub/a.json. The prefix works with a trailing slash here and without one in the next
    // test.
    server.serve_dir("/files/", dir / "tree");
    server.serve_file("/one", dir / "tree" / "b.bin", "application/x-thing");

    EXPECT_EQ(body_of("/files/sub/a.json"), "200 [1]");
    EXPECT_EQ(body_of("/files/b.bin"), "200 bytes");
    EXPECT_EQ(body_of("/files/missing"), "404 not found");
    EXPECT_EQ(body_of("/one"), "200 bytes");
    auto one = client.send(skerry_test::get_request(server.url("/one")));
    ASSERT_TRUE(one);
    // The type given at registration wins over anything the .bin name suggests, while the .json
    // file in the folder gets its type without being told.
    EXPECT_EQ(one->header("content-type"), "application/x-thing");
    auto json = client.send(skerry_test::get_request(server.url("/files/sub/a.json")));
    ASSERT_TRUE(json);
    EXPECT_EQ(json->header("content-type"), "application/json");
    // Changes on disk show at once.
    dir.write("tree/b.bin", "new");
    EXPECT_EQ(body_of("/one"), "200 new");
}

TEST(KitTree, PathsCannotLeaveTheServedFolder) {
    skerry_test::ScratchDir dir;
    dir.write("secret.txt", "outside");
    dir.write("tree/inside.txt", "inside");
    // Passing false selects plain HTTP, so the raw httplib client below can connect without any
    // certificate setup.
    FakeServer server(false);
    EXPECT_TRUE(server.base_url().starts_with("http://127.0.0.1:"));
    server.serve_dir("/files", dir / "tree");
    // httplib's client sends the path unnormalised, as an attacker would.
    httplib::Client raw("127.0.0.1", server.port());
    // The three forms are a plain parent step, the same step percent-encoded, and a double slash
    // that leaves an absolute path after the prefix; joining an absolute path with std::filesystem
    // would discard the folder. secret.txt really exists beside tree, so a 404 for it means
    // refusal, not absence.
    for (const char* path : {"/files/../secret.txt", "/files/%2e%2e/secret.txt", "/files//etc/passwd"}) {
        auto res = raw.Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 404) << path;
        EXPECT_EQ(res->body.find("outside"), std::string::npos) << path;
    }
    // An ordinary file must still be served, or the 404s above could come from a route that never
    // works.
    auto inside = raw.Get("/files/inside.txt");
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->body, "inside");
}

TEST_F(Kit, RoutesMatchThePathAndAGivenQuery) {
    // A route with a query answers only that query; q=b and the bare path fall through to the
    // route without one.
    server.serve_text("/search?q=a", "exact");
    server.serve_text("/search", "any");
    server.route("POST", "/search", [](const RecordedRequest&) {
        Reply r;
        r.body = "posted";
        return r;
    });
    EXPECT_EQ(body_of("/search?q=a"), "200 exact");
    EXPECT_EQ(body_of("/search?q=b"), "200 any");
    EXPECT_EQ(body_of("/search"), "200 any");
    EXPECT_EQ(body_of("/search/more"), "404 not found");
    // A known path with no handler for the method gives 405, whereas an unknown path gives 404.
    http::Request del = skerry_test::get_request(server.url("/search"));
    del.method = "DELETE";
    auto res = client.send(del);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 405);
    // A later registration replaces the earlier one.
    server.serve_text("/search", "replaced");
    EXPECT_EQ(body_of("/search"), "200 replaced");

    // Without a query, count takes in every request to the path, whatever its query or method:
    // q=a, q=b, the bare GET, the DELETE and the GET after replacement make 5. /search/more is a
    // different path. With a query, only the exact match counts.
    EXPECT_EQ(server.count("/search"), 5u);
    EXPECT_EQ(server.count("/search?q=a"), 1u);
    EXPECT_EQ(server.count("/search?q=c"), 0u);
}

TEST_F(Kit, RecordsEveryRequest) {
    // The "*" method lets one route take both the POST and the GET below.
    server.route("*", "/api", [](const RecordedRequest&) { return Reply{}; });
    http::Request post = skerry_test::get_request(server.url("/api?x=1&y=%20"));
    post.method = "POST";
    post.headers = {{"X-Custom", "Value"}, {"Content-Type", "application/json"}};
    post.body = R"({"k":true})";
    ASSERT_TRUE(client.send(post));
    ASSERT_TRUE(client.send(skerry_test::get_request(server.url("/api"))));

    auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].path, "/api");
    // The query is logged as sent, without the question mark and with %20 still encoded.
    EXPECT_EQ(log[0].query, "x=1&y=%20");
    EXPECT_EQ(log[0].body, R"({"k":true})");
    // Header names are stored in lower case and looked up without regard to case; the value keeps
    // its own.
    EXPECT_EQ(log[0].header("x-custom"), "Value");
    EXPECT_EQ(log[0].header("X-CUSTOM"), "Value");
    for (const auto& [name, value] : log[0].headers)
        for (char c : name) EXPECT_FALSE(std::isupper(static_cast<unsigned char>(c))) << name;
    EXPECT_EQ(log[1].method, "GET");
    EXPECT_EQ(log[1].query, "");
    server.clear_log();
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Kit, InjectsFaults) {
    const std::string body(10000, 'x');
    server.serve_text("/f", body);

    // A new fault on a path replaces the earlier one, so each step below sees only its own fault.
    server.fault("/f", Fault{.status = 503});
    EXPECT_EQ(body_of("/f"), "503 fault injected");

    Fault corrupt;
    corrupt.corrupt = true;
    server.fault("/f", corrupt);
    auto bad = client.send(skerry_test::get_request(server.url("/f")));
    ASSERT_TRUE(bad);
    // Corruption keeps the length, so only a check of the content can notice it.
    EXPECT_EQ(bad->body.size(), body.size());
    EXPECT_NE(bad->body, body);

    // Stopping after 10 of 10000 bytes, or dropping the connection, must reach the caller as a
    // failed send and not as a short body.
    for (const Fault& f : {Fault{.truncate_at = 10}, Fault{.drop = true}}) {
        server.fault("/f", f);
        EXPECT_FALSE(client.send(skerry_test::get_request(server.url("/f"))));
    }

    server.fault("/f", Fault{.delay = std::chrono::seconds(2)});
    // The 2 second delay has to exceed this client's 200 ms limit; the fixture's client keeps its
    // own options and is not used here.
    http::Client impatient(http::ClientOptions{.total_timeout = std::chrono::milliseconds(200)});
    EXPECT_FALSE(impatient.send(skerry_test::get_request(server.url("/f"))));

    // At 1000 bytes a step the 10000-byte body takes ten steps, slow but complete.
    server.fault("/f", Fault{.trickle_bytes = 1000, .trickle_every = std::chrono::milliseconds(1)});
    EXPECT_EQ(body_of("/f"), "200 " + body);

    server.clear_fault("/f");
    EXPECT_EQ(body_of("/f"), "200 " + body);
}

TEST_F(Kit, AFaultCanLastAFewRequests) {
    server.serve_text("/f", "ok");
    // Each faulted answer uses up one of the two times, so the third request reaches the route
    // without clear_fault.
    server.fault("/f", Fault{.status = 500, .times = 2});
    EXPECT_EQ(body_of("/f"), "500 fault injected");
    EXPECT_EQ(body_of("/f"), "500 fault injected");
    EXPECT_EQ(body_of("/f"), "200 ok");
}

// The request must be logged before the delay starts: the loop waits for the count to rise, so the
// server is destroyed while the answer is still being held back.
TEST_F(Kit, DestroyingAServerWithAPendingDelayReturnsPromptly) {
    auto doomed = std::make_unique<FakeServer>();
    doomed->serve_text("/slow", "late");
    doomed->fault("/slow", Fault{.delay = std::chrono::minutes(5)});
    // The URL is copied into the thread because doomed is reset while the thread still runs.
    std::thread caller([url = doomed->url("/slow")] {
        http::Client c(http::ClientOptions{.total_timeout = std::chrono::seconds(60)});
        EXPECT_FALSE(c.send(skerry_test::get_request(url)));
    });
    while (doomed->count("/slow") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    doomed.reset();  // must not wait out the delay
    // A std::thread destroyed while joinable terminates the program, so the join is required.
    caller.join();
}

TEST_F(Kit, ServedFilesAnswerOneByteRange) {
    dir.write("f.bin", "0123456789");
    server.serve_file("/f", dir / "f.bin");
    server.serve_dir("/d", dir.path());
    server.serve_text("/text", "0123456789");
    // An empty range means no Range header is sent; an empty content_range expects that the reply
    // has none, since a missing header is read as "".
    struct Case {
        std::string path, range;
        int status;
        std::string content_range, body;
    };
    // Positions count from 0 and both ends are included. For the 10-byte file, 8-100 is cut to
    // 8-9, and -3 means the last three bytes, 10 - 3 = 7 to 9. A suffix longer than the file gives
    // all of it, still as 206. Starting at 10 is past the last byte, so 416 reports only the size.
    const std::vector<Case> cases = {
        {"/f", "", 200, "", "0123456789"},
        {"/f", "bytes=4-", 206, "bytes 4-9/10", "456789"},
        {"/d/f.bin", "bytes=2-4", 206, "bytes 2-4/10", "234"},
        {"/f", "bytes=8-100", 206, "bytes 8-9/10", "89"},
        {"/f", "bytes=-3", 206, "bytes 7-9/10", "789"},
        {"/f", "bytes=-30", 206, "bytes 0-9/10", "0123456789"},
        {"/f", "bytes=10-", 416, "bytes */10", ""},
        {"/f", "bytes=0-1,5-6", 200, "", "0123456789"},  // several ranges: the whole file
        {"/text", "bytes=4-", 200, "", "0123456789"},     // not a file: ranges ignored
    };
    for (const auto& c : cases) {
        auto request = skerry_test::get_request(server.url(c.path));
        if (!c.range.empty()) request.headers.emplace_back("Range", c.range);
        auto res = client.send(request);
        ASSERT_TRUE(res) << c.path << " " << c.range << ": " << res.error().chain();
        EXPECT_EQ(res->status, c.status) << c.path << " " << c.range;
        EXPECT_EQ(res->header("content-range").value_or(""), c.content_range) << c.path << " " << c.range;
        EXPECT_EQ(res->body, c.body) << c.path << " " << c.range;
    }
}

// Without TCP_NODELAY a body written after its headers waits for the client's delayed ACK.
TEST_F(Kit, AcceptedConnectionsSendWithoutDelay) {
    // Stays at -1 if no socket matches, so the final check cannot pass by finding nothing.
    int nodelay = -1;
    // The handler runs while its connection is open and in the same process as the test, so the
    // accepted socket can be found by scanning descriptors; 3 skips the standard streams.
    server.route("GET", "/probe", [&](const RecordedRequest& r) {
        for (int fd = 3; fd < 4096; ++fd) {
            sockaddr_in local{}, peer{};
            socklen_t len = sizeof local;
            if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0 || local.sin_family != AF_INET)
                continue;
            len = sizeof peer;
            if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) continue;
            // The client's end of this connection is in the process too, with the two ports
            // swapped. Requiring the server's port locally and the requester's port remotely picks
            // the accepted end.
            if (ntohs(local.sin_port) != server.port() || ntohs(peer.sin_port) != r.remote_port) continue;
            len = sizeof nodelay;
            ::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nodelay, &len);
        }
        return skerry_test::reply(200, "ok");
    });
    EXPECT_EQ(body_of("/probe"), "200 ok");
    EXPECT_GT(nodelay, 0);
}

TEST(KitEndpoints, OverridePointsRolesAtFakesAndRestores) {
    // The checks after the block expect unset variables and default addresses, so a value
    // inherited from the environment would spoil them.
    ASSERT_EQ(std::getenv("SKERRYCLIENT_ENDPOINTS"), nullptr);
    FakeServer server;
    {
        skerry_test::EndpointsOverride over({{"modrinthApi", server.base_url()}});
        EXPECT_EQ(skerryclient_lib::endpoints::base("modrinthApi"), server.base_url());
        EXPECT_EQ(skerryclient_lib::endpoints::ca_file(), skerry_test::test_ca_file());
        // Only the default base is swapped; the path /v2/x is kept.
        EXPECT_EQ(skerryclient_lib::endpoints::rewrite("https://api.modrinth.com/v2/x"), server.url("/v2/x"));
    }
    EXPECT_EQ(std::getenv("SKERRYCLIENT_ENDPOINTS"), nullptr);
    EXPECT_EQ(std::getenv("SKERRYCLIENT_CA_FILE"), nullptr);
    EXPECT_EQ(skerryclient_lib::endpoints::base("modrinthApi"), "https://api.modrinth.com");
    EXPECT_EQ(skerryclient_lib::endpoints::ca_file(), "");
}

}  // namespace
