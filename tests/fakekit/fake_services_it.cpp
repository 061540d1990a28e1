/*
 * Runs the fake-services program as a child process and checks it from outside through its
 * standard streams, exit code and HTTP answers. A test writes a route description to a scratch
 * folder, starts the program on it, reads the base URL from the first line of output and sends
 * requests there. While it runs, the child accepts more routes as lines on stdin and answers each
 * with a line on stdout; closing stdin asks it to stop. Faulty descriptions and missing arguments
 * are checked by running the program to its end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/http.hpp"
#include "base/json.hpp"
#include "config/endpoints.hpp"
#include "base/process.hpp"
#include "fakes/fake_server.hpp"
#include "support/scratch_dir.hpp"

namespace http = skerryclient_lib::http;
namespace process = skerryclient_lib::process;

namespace {

const std::string kProgram = std::string(SKERRY_BINARY_DIR) + "/tests/fake-services";

// The first line the child prints (its base URL), or empty when it exits first.
std::string first_line(process::Pipe& out) {
    // Chunks are gathered until a newline arrives, and whatever follows that newline in the same
    // chunk is dropped. Callers therefore need the child to print one line and then wait. A failed
    // or empty read counts as the end, and a partial line is discarded.
    std::string text;
    while (text.find('\n') == std::string::npos) {
        auto more = out.read_some();
        if (!more || more->empty()) return {};
        text += *more;
    }
    return text.substr(0, text.find('\n'));
}

class FakeServices : public ::testing::Test {
protected:
    skerry_test::ScratchDir dir;

    // A fatal failure in SetUp keeps the test body from running, so a program that was not built
    // is reported as such.
    void SetUp() override { ASSERT_TRUE(std::filesystem::exists(kProgram)) << "build the fake-services target"; }

    // The caller must keep the returned Child and its stdin pipe: an open stdin is what keeps the
    // program serving. If the spawn fails, the test is marked failed and an empty Child comes
    // back.
    process::Child start(const std::vector<std::string>& args) {
        process::Options options;
        options.stdin_ = process::Stdio::pipe();
        options.stdout_ = process::Stdio::pipe();
        options.stderr_ = process::Stdio::pipe();
        auto child = process::spawn(kProgram, args, options);
        EXPECT_TRUE(child) << child.error().chain();
        return child ? std::move(*child) : process::Child();
    }

    // Has one route for each kind of content: inline JSON, text, folder and file. The names
    // "files" and "one.bin" are relative to the folder holding routes.json, which is why they sit
    // under site. The fault on /flaky lasts one request.
    void write_description() {
        dir.write("site/files/a.txt", "file a");
        dir.write("site/one.bin", "one");
        dir.write("site/routes.json", R"({"routes": [
            {"path": "/doc", "json": {"ok": true}},
            {"path": "/hello", "text": "hi", "contentType": "text/plain"},
            {"path": "/files", "dir": "files"},
            {"path": "/one", "file": "one.bin"},
            {"path": "/flaky", "text": "fine", "fault": {"status": 503, "times": 1}}
        ]})");
    }
};

TEST_F(FakeServices, ServesADescriptionOverTlsUntilStdinCloses) {
    write_description();
    const auto ca = dir / "ca.pem";
    // The CA file has to be complete before the child prints its URL, because that line is the
    // only signal the test waits for before using the file.
    process::Child child = start({"--ca-out", ca.string(), (dir / "site/routes.json").string()});
    const std::string base = first_line(child.stdout_pipe);
    ASSERT_TRUE(base.starts_with("https://127.0.0.1:")) << base;

    ::setenv("SKERRYCLIENT_CA_FILE", ca.c_str(), 1);
    // Changing the variable does nothing until the environment is loaded again. The same pair of
    // steps after the requests undoes it, so later tests in this process do not keep a CA path
    // inside a scratch folder.
    ASSERT_TRUE(skerryclient_lib::endpoints::load_from_environment());
    http::Client client;
    auto body = [&](const std::string& path) {
        auto res = client.send(skerry_test::get_request(base + path));
        return res ? std::to_string(res->status) + " " + res->body : "error: " + res.error().message();
    };
    EXPECT_EQ(body("/doc"), R"(200 {"ok":true})");
    EXPECT_EQ(body("/hello"), "200 hi");
    EXPECT_EQ(body("/files/a.txt"), "200 file a");
    EXPECT_EQ(body("/one"), "200 one");
    EXPECT_EQ(body("/flaky"), "503 fault injected");
    EXPECT_EQ(body("/flaky"), "200 fine");
    ::unsetenv("SKERRYCLIENT_CA_FILE");
    ASSERT_TRUE(skerryclient_lib::endpoints::load_from_environment());

    child.stdin_pipe.close();
    auto status = child.wait_for(std::chrono::seconds(20));
    // The outer value says whether waiting worked, the inner one whether the child ended within 20
    // seconds; only then is there an exit status to look at.
    ASSERT_TRUE(status && *status) << "fake-services did not stop when stdin closed";
    EXPECT_TRUE((*status)->success()) << (*status)->describe();
}

TEST_F(FakeServices, PlainHttpOnAGivenPort) {
    write_description();
    // A port that was free a moment ago.
    int port = 0;
    {
        // The inner block destroys the probe and so releases its port before the child is told to
        // bind the same number.
        skerry_test::FakeServer probe(false);
        port = probe.port();
    }
    process::Child child = start({"--http", "--port", std::to_string(port), (dir / "site/routes.json").string()});
    const std::string base = first_line(child.stdout_pipe);
    EXPECT_EQ(base, "http://127.0.0.1:" + std::to_string(port));
    http::Client client;
    auto res = client.send(skerry_test::get_request(base + "/hello"));
    ASSERT_TRUE(res) << res.error().chain();
    EXPECT_EQ(res->body, "hi");
    (void)child.kill();
}

TEST_F(FakeServices, RoutesChooseByQueryCarryHeadersAndArriveOnStdin) {
    // "when" is one text or a list, and every text listed must occur in the query. That lets two
    // routes share the path /search.
    dir.write("site/routes.json", R"({"routes": [
        {"path": "/search", "json": {"hits": ["mod for glow"]}, "when": ["query=glow", "type:mod"]},
        {"path": "/search", "json": {"hits": ["pack"]}, "when": "type:pack"},
        {"path": "/open", "text": "{}", "headers": {"Access-Control-Allow-Origin": "*"}}
    ]})");
    process::Child child = start({"--http", (dir / "site/routes.json").string()});
    const std::string base = first_line(child.stdout_pipe);
    ASSERT_TRUE(base.starts_with("http://127.0.0.1:")) << base;
    http::Client client;
    auto body = [&](const std::string& path) {
        auto res = client.send(skerry_test::get_request(base + path));
        return res ? std::to_string(res->status) + " " + res->body : "error: " + res.error().message();
    };
    // The query is matched decoded, so an encoded facet still counts.
    EXPECT_EQ(body("/search?query=glow&facets=%5B%22type%3Amod%22%5D"), R"(200 {"hits":["mod for glow"]})");
    // The first route finds query=glow but not type:mod, so the second answers. In the next
    // request neither route has all its texts, which gives 404 even though the path is known.
    EXPECT_EQ(body("/search?query=glow&facets=type%3Apack"), R"(200 {"hits":["pack"]})");
    EXPECT_EQ(body("/search?query=other+words&facets=type:mod"), "404 not found");
    auto open = client.send(skerry_test::get_request(base + "/open"));
    ASSERT_TRUE(open) << open.error().chain();
    EXPECT_EQ(open->header("access-control-allow-origin"), "*");

    // A route given on stdin replaces the one with the same "when" and adds the other.
    auto added = [&](const std::string& line) {
        // Reading the reply before going on ensures that the route is in place when the next
        // request is sent.
        EXPECT_TRUE(child.stdin_pipe.write_all(line + "\n"));
        return first_line(child.stdout_pipe);
    };
    EXPECT_EQ(added(R"({"path": "/search", "json": {"hits": []}, "when": "type:pack"})"), "ok");
    EXPECT_EQ(added(R"({"path": "/search", "json": {"hits": ["any mod"]}, "when": "type:mod"})"), "ok");
    EXPECT_EQ(body("/search?facets=type:pack"), R"(200 {"hits":[]})");
    EXPECT_EQ(body("/search?query=other&facets=type:mod"), R"(200 {"hits":["any mod"]})");
    // Both the first route and the newly added type:mod route fit this query; the one that also
    // asks for query=glow must still answer.
    EXPECT_EQ(body("/search?query=glow&facets=type:mod"), R"(200 {"hits":["mod for glow"]})");
    EXPECT_EQ(added(R"({"path": "/late", "text": "late", "fault": {"status": 500, "times": 1}})"), "ok");
    EXPECT_EQ(body("/late"), "500 fault injected");
    EXPECT_EQ(body("/late"), "200 late");
    // A line that does not parse is answered with the parser's own message and does not stop the
    // child, as the following lines show.
    EXPECT_EQ(added("{"), "error: " + skerryclient_lib::parse_json("{").error().message());
    // The header value is the number 1, not a string, so the whole route is refused; the request
    // for /x below confirms that.
    EXPECT_TRUE(added(R"({"path": "/x", "text": "t", "headers": {"A": 1}})").starts_with("error: "));
    EXPECT_EQ(added(R"({"path": "/f", "file": "routes.json", "when": "a"})"),
              "error: route /f: \"headers\" and \"when\" need \"json\" or \"text\"");
    EXPECT_EQ(body("/x"), "404 not found");  // nothing half-added

    child.stdin_pipe.close();
    auto status = child.wait_for(std::chrono::seconds(20));
    ASSERT_TRUE(status && *status) << "fake-services did not stop when stdin closed";
    EXPECT_TRUE((*status)->success()) << (*status)->describe();
}

TEST_F(FakeServices, ABadDescriptionIsReportedAndExits) {
    // Each case pairs a description with a fragment its error message must contain: broken JSON,
    // "routes" of the wrong type, a route without a path, and a route without content.
    const std::pair<std::string, std::string> cases[] = {
        {"{", "fake-services:"},
        {R"({"routes": {}})", "\"routes\" list"},
        {R"({"routes": [{"text": "no path"}]})", "\"path\""},
        {R"({"routes": [{"path": "/x"}]})", "route /x needs"},
    };
    for (const auto& [text, message] : cases) {
        const auto file = dir.write("bad.json", text);
        process::Options options;
        // With no input to wait for, the program has to exit because of the bad description and
        // not because a pipe was closed.
        options.stdin_ = process::Stdio::null();
        auto out = process::run(kProgram, {file.string()}, options, std::chrono::seconds(20));
        ASSERT_TRUE(out) << out.error().chain();
        EXPECT_EQ(out->status.code, 1) << text;
        EXPECT_NE(out->stderr_text.find(message), std::string::npos) << out->stderr_text;
        // Nothing may appear on stdout, since a reader there would take the first line for the
        // base URL.
        EXPECT_EQ(out->stdout_text, "");
    }
    auto usage = process::run(kProgram, {}, {}, std::chrono::seconds(20));
    ASSERT_TRUE(usage);
    // Exit code 2 marks wrong usage, distinct from 1 for a bad description.
    EXPECT_EQ(usage->status.code, 2);
}

}  // namespace
