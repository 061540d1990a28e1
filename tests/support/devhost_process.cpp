/*
 * Runs the development host as a child process and talks to it over loopback HTTP. start() builds
 * the child's environment, spawns it, reads the announced origin and token from its output, and
 * leaves a thread draining the rest. try_invoke() and invoke() depend on that origin and token, so
 * they come after a successful start(). kill() ends both child and thread, and the destructor
 * calls it too.
 */
#include "support/devhost_process.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cstdlib>

#include "base/file_write.hpp"
#include "base/json.hpp"
#include "config/endpoints.hpp"

namespace testing_support {

using namespace skerryclient_lib;

DevhostProcess::~DevhostProcess() {
    kill();
}

Result<void> DevhostProcess::start(const std::filesystem::path& home,
                                   std::vector<std::pair<std::string, std::string>> extra_env,
                                   std::filesystem::path program_path) {
    const std::string program = program_path.empty() ? std::string(SKERRY_BINARY_DIR) + "/src/app/skerryclient-devhost"
                                                     : program_path.string();
    // Checked before anything is spawned, so a missing binary fails with a build hint and leaves
    // no process or thread behind.
    if (!std::filesystem::exists(program)) return fail("build skerryclient-devhost first");
    const auto h = home.string();
    process::Options options;
    options.env = {{"HOME", h}, {"XDG_DATA_HOME", h + "/data"}, {"XDG_CONFIG_HOME", h + "/config"},
                   {"XDG_CACHE_HOME", h + "/cache"}, {"XDG_STATE_HOME", h + "/state"}};
    // A test that brings its own keyring has set the bus already; otherwise none is reachable, so the
    // devhost never autolaunches one on the display (it would outlive the test).
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        options.env.emplace_back("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + h + "/no-session-bus");
    // A test that routes no role (here or in its own environment) still gets every role at a closed
    // loopback port, never the real services.
    const bool routed = std::getenv("SKERRYCLIENT_ENDPOINTS") ||
                        std::any_of(extra_env.begin(), extra_env.end(),
                                    [](const auto& e) { return e.first == "SKERRYCLIENT_ENDPOINTS"; });
    if (!routed) {
        Json closed = Json::object();
        for (const auto& role : endpoints::roles()) closed[role.key] = "https://127.0.0.1:9";
        const auto file = home / "closed-endpoints.json";
        std::error_code ec;
        std::filesystem::create_directories(home, ec);
        SKERRY_CHECK(write_fresh_file(file, closed.dump()));
        options.env.emplace_back("SKERRYCLIENT_ENDPOINTS", file.string());
    }
    for (auto& entry : extra_env) options.env.push_back(std::move(entry));
    options.stdout_ = process::Stdio::pipe();
    options.stderr_ = process::Stdio::append_to(home / "devhost.err");
    SKERRY_TRY(child, process::spawn(program, {}, options));
    child_ = std::move(child);

    // First line: "devhost http://127.0.0.1:<port>/#token=<token>".
    std::string line;
    // The announcement can arrive in pieces, so chunks are joined until a newline shows up. A read
    // error or an empty read before that ends start() with a failure.
    while (line.find('\n') == std::string::npos) {
        auto more = child_.stdout_pipe.read_some(256);
        if (!more || more->empty()) return fail("the devhost ended before announcing its address");
        line += *more;
    }
    line.resize(line.find('\n'));
    // The thread uses child_ through this, so it has to be joined before the object goes away.
    // Call kill() before another start(): assigning over a joinable std::thread terminates the
    // program.
    drain_ = std::thread([this] {
        for (;;) {
            auto more = child_.stdout_pipe.read_some();
            if (!more || more->empty()) return;
        }
    });
    const auto url = line.substr(line.find(' ') + 1);
    origin_ = url.substr(0, url.find("/#"));
    token_ = url.substr(url.find("token=") + 6);
    return {};
}

Result<std::optional<process::ExitStatus>> DevhostProcess::wait_for_exit(std::chrono::milliseconds timeout) {
    return child_.wait_for(timeout);
}

void DevhostProcess::kill() {
    // Killing comes before joining: the drain thread returns only when its read fails or comes
    // back empty, so a join with the child still running would block.
    if (child_.pid() > 0) (void)child_.kill();
    if (drain_.joinable()) drain_.join();
}

std::optional<Json> DevhostProcess::try_invoke(const std::string& command, const std::string& body,
                                               int timeout_seconds) const {
    httplib::Client client(origin_);
    client.set_read_timeout(timeout_seconds);
    httplib::Headers headers{{"X-Devhost-Token", token_}, {"Origin", origin_}};
    auto res = client.Post("/__invoke/" + command, headers, body, "application/json");
    // Only a missing HTTP response gives nullopt. The status code is not looked at, and a body
    // that is not JSON comes back as a JSON string.
    if (!res) return std::nullopt;
    auto parsed = parse_json(res->body);
    return parsed ? *parsed : Json(res->body);
}

Json DevhostProcess::invoke(const std::string& command, const std::string& body, int timeout_seconds) {
    auto answer = try_invoke(command, body, timeout_seconds);
    if (!answer) {
        ADD_FAILURE() << "no answer for " << command;
        return {};
    }
    return std::move(*answer);
}

}  // namespace testing_support
