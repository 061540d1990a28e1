/*
 * Runs http_json against a local fake server and checks both ends of the exchange: the Json or
 * error the caller gets, and the requests the server recorded. The fixture names that server as
 * the control plane, because http_json refuses addresses elsewhere. Tests first register a route
 * or a fault, then make the call, then read the request log.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "commands/http_json.hpp"
#include "fakes/fake_server.hpp"

namespace commands = skerryclient_lib::commands;
using skerry_test::Fault;
using skerry_test::FakeServer;
using skerry_test::RecordedRequest;
using skerry_test::Reply;
using skerryclient_lib::Json;

namespace {

Reply answer(int status, std::string body, std::string type = "application/json") {
    return skerry_test::reply(status, std::move(body), std::move(type));
}

class HttpJson : public ::testing::Test {
protected:
    FakeServer service;
    // Must stay below the server: members are built in declaration order, and this one asks the
    // server for its address.
    skerry_test::EndpointsOverride over{std::map<std::string, std::string>{{"controlPlane", service.base_url()}}};
};

TEST_F(HttpJson, AnswersOfTheServiceBecomeJson) {
    struct Case {
        const char* name;
        Reply reply;
        Json want;
    };
    // A success whose body is not JSON is no error. The text is wrapped under "data", so "{broken"
    // with status 299 gives {"data": "{broken"}, and an empty body gives an empty string there.
    const Case cases[] = {
        {"object", answer(200, R"({"b":2,"a":[1]})"), Json{{"a", {1}}, {"b", 2}}},
        {"array", answer(200, "[1,2]"), Json{1, 2}},
        {"plain text", answer(200, "hello there", "text/plain"), Json{{"data", "hello there"}}},
        {"empty 204", answer(204, ""), Json{{"data", ""}}},
        {"2xx with any body", answer(299, "{broken"), Json{{"data", "{broken"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path is routed anew for each row, and the handler keeps its own copy of the
        // reply.
        service.route("GET", "/api/v1/home", [r = c.reply](const RecordedRequest&) { return r; });
        auto got = commands::http_json("GET", service.url("/api/v1/home"));
        ASSERT_TRUE(got) << got.error().chain();
        EXPECT_EQ(*got, c.want);
    }
}

TEST_F(HttpJson, PostSendsCompactJsonAndNothingElse) {
    service.route("POST", "/api/exceptions", [](const RecordedRequest&) { return answer(200, "{}"); });
    ASSERT_TRUE(commands::http_json("POST", service.url("/api/exceptions"), Json{{"message", "boom"}, {"n", 1}}));
    // Without a payload the call still sends a body, the JSON text null, as the last check shows.
    ASSERT_TRUE(commands::http_json("POST", service.url("/api/exceptions")));
    const auto log = service.requests();
    // Stops the test before log[0] and log[1] are read from a shorter list.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].body, R"({"message":"boom","n":1})");
    EXPECT_EQ(log[0].header("content-type"), "application/json");
    EXPECT_EQ(log[0].header("user-agent"), "SkerryClient/1.3.14");
    EXPECT_EQ(log[0].header("authorization"), "");
    EXPECT_EQ(log[1].body, "null");
}

TEST_F(HttpJson, OnlyExactlyPostPosts) {
    // Accepts any method and sends its name back as a JSON string, so the result shows what really
    // went over the wire.
    service.route("*", "/api/x", [](const RecordedRequest& r) { return answer(200, "\"" + r.method + "\""); });
    // The comparison with POST is case-sensitive. Other values, even PUT and the empty one, go out
    // as GET and their payload is dropped.
    for (const char* method : {"post", "GET", "PUT", ""}) {
        auto got = commands::http_json(method, service.url("/api/x"), Json{{"ignored", true}});
        ASSERT_TRUE(got) << method;
        EXPECT_EQ(*got, "GET") << method;
    }
    EXPECT_EQ(service.requests().back().body, "");
}

TEST_F(HttpJson, ErrorStatusGivesTheFirst300Characters) {
    std::string body;
    // 299 two-byte characters, then 701 times 'z'. Cut at 300 characters the text ends with one
    // 'z'; cut at 300 bytes it would hold just 150 characters.
    for (int i = 0; i < 1000; ++i) body += i < 299 ? "\xC3\xA9" : "z";  // two-byte characters first
    // The handler refers to the local body, so no request may arrive after this test returns.
    service.route("GET", "/api/x", [&body](const RecordedRequest&) { return answer(500, body, "text/plain"); });
    auto got = commands::http_json("GET", service.url("/api/x"));
    ASSERT_FALSE(got);
    std::string want = "API error 500: ";
    for (int i = 0; i < 299; ++i) want += "\xC3\xA9";
    want += "z";
    EXPECT_EQ(got.error().message(), want);
}

TEST_F(HttpJson, MisbehavingServiceGivesTheClientsError) {
    // The body is 10011 bytes long, so cutting it at 100 really loses data. A cut answer and a
    // dropped connection must both surface as the client's own error, not as the "data" text of a
    // broken body.
    service.serve_text("/api/x", R"({"long":")" + std::string(10000, 'x') + "\"}", "application/json");
    const Fault faults[] = {Fault{.truncate_at = 100}, Fault{.drop = true}};
    for (const auto& f : faults) {
        service.fault("/api/x", f);
        auto got = commands::http_json("GET", service.url("/api/x"));
        ASSERT_FALSE(got);
        EXPECT_TRUE(got.error().message().starts_with("error sending request for url (")) << got.error().message();
    }
}

TEST_F(HttpJson, RefusesUrlsOffTheServiceBeforeSendingAnything) {
    // A second working server: if its address were let through, the request would succeed and be
    // recorded.
    FakeServer elsewhere;
    elsewhere.serve_json("/api/x", Json::object());
    const std::string port = std::to_string(service.port());
    // A scheme other than HTTP(S) has its own message, and the rest are "invalid". Scheme, host
    // and port must all match the control plane, and the host is compared by name: localhost does
    // not match 127.0.0.1.
    const std::pair<std::string, std::string> cases[] = {
        {"ftp://127.0.0.1:" + port + "/api/x", "API URL must use HTTP(S)"},
        {"file:///etc/passwd", "API URL must use HTTP(S)"},
        {"/api/x", "API URL is invalid"},
        {"not a url", "API URL is invalid"},
        {elsewhere.url("/api/x"), "API URL is invalid"},
        {"http://127.0.0.1:" + port + "/api/x", "API URL is invalid"},  // same host and port, other scheme
        {"https://localhost:" + port + "/api/x", "API URL is invalid"},
    };
    for (const auto& [url, message] : cases) {
        auto got = commands::http_json("GET", url);
        ASSERT_FALSE(got) << url;
        EXPECT_EQ(got.error().message(), message) << url;
    }
    // An error alone would not show that nothing was sent; the two empty logs do.
    EXPECT_TRUE(elsewhere.requests().empty());
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
