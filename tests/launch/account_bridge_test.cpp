#include "launch/account_bridge.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "commands/dispatch.hpp"
#include "support/fake_host.hpp"
#include "support/scratch_dir.hpp"

using namespace skerryclient_lib;
using account_bridge::AccountBridge;
using nlohmann::json;

namespace {

const std::string failure =
    R"({"error":"Could not complete the account request. Reconnect the account in SkerryClient if its session expired."})";

struct Exchange {
    bool connected = false;
    std::string reply;  // what came back before the launcher closed
};

// Sends raw bytes from `from` (a loopback address) and reads to the end.
Exchange send_raw(std::uint16_t port, const std::string& bytes, const char* from = "127.0.0.1",
                  bool close_write = false) {
    Exchange ex;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return ex;
    }
    ex.connected = true;
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (close_write) ::shutdown(fd, SHUT_WR);
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) ex.reply.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return ex;
}

class Bridge : public ::testing::Test {
  protected:
    void SetUp() override {
        host->add_window("main", false);
        account_bridge::StartOptions o{.paths = paths::AppPaths::for_root(home.path()),
                                       .game_dir = home / "game",
                                       .use_local_skin = true,
                                       .app = host,
                                       .methods = {}};
        o.methods.list = [](const paths::AppPaths&) -> Result<Json> {
            return Json{
                {"accounts", json::array()}, {"activeAccountId", "a1"}, {"handled", true}, {"ok", true}};
        };
        o.methods.commit = [this](const paths::AppPaths&, const std::filesystem::path& game,
                                  const std::string& id, bool local) -> Result<void> {
            committed = id + "|" + game.filename().string() + "|" + (local ? "local" : "");
            if (id == "gone") return fail("Account no longer exists");
            return {};
        };
        auto started = AccountBridge::start(std::move(o));
        ASSERT_TRUE(started) << started.error().chain();
        bridge = *started;
        auto env = bridge->environment_value();
        port = static_cast<std::uint16_t>(std::stoi(env.substr(0, env.find(':'))));
        token = env.substr(env.find(':') + 1);
    }

    std::string request(const json& body) { return send_raw(port, body.dump() + "\n").reply; }

    skerry_test::ScratchDir home;
    std::shared_ptr<testing_support::FakeHost> host = testing_support::FakeHost::create();
    std::shared_ptr<AccountBridge> bridge;
    std::uint16_t port = 0;
    std::string token;
    std::string committed;
};

}  // namespace

TEST_F(Bridge, EnvironmentValueCarriesThePortAndA64DigitToken) {
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST_F(Bridge, ListAndExitMarks) {
    EXPECT_EQ(request({{"token", token}, {"method", "list"}}),
              R"({"accounts":[],"activeAccountId":"a1","handled":true,"ok":true})"
              "\n");
    EXPECT_EQ(request({{"token", token}, {"method", "exit.intent"}}), "{\"ok\":true}\n");
    EXPECT_TRUE(bridge->exit_intent());
    EXPECT_FALSE(bridge->exit_complete());
    EXPECT_FALSE(bridge->exit_crash());
    EXPECT_EQ(request({{"token", token}, {"method", "exit.complete"}}), "{\"ok\":true}\n");
    EXPECT_TRUE(bridge->exit_complete());
    EXPECT_FALSE(bridge->exit_crash());
}

TEST_F(Bridge, RefusedRequestsGetTheOneFailureReply) {
    std::string wrong_last = token;
    wrong_last.back() = wrong_last.back() == 'a' ? 'b' : 'a';
    const std::pair<const char*, std::string> cases[] = {
        {"wrong last character", json{{"token", wrong_last}, {"method", "list"}}.dump() + "\n"},
        {"one extra character", json{{"token", token + "0"}, {"method", "list"}}.dump() + "\n"},
        {"no token", json{{"method", "list"}}.dump() + "\n"},
        {"token not a string", json{{"token", 5}, {"method", "list"}}.dump() + "\n"},
        {"unknown method", json{{"token", token}, {"method", "shutdown"}}.dump() + "\n"},
        {"prepare not wired", json{{"token", token}, {"method", "prepare"}, {"id", "a1"}}.dump() + "\n"},
        {"commit without id", json{{"token", token}, {"method", "commit"}}.dump() + "\n"},
        {"commit of a removed account",
         json{{"token", token}, {"method", "commit"}, {"id", "gone"}}.dump() + "\n"},
        {"not JSON", "{nope\n"},
        {"not UTF-8", "{\"token\":\"\xff\"}\n"},
        {"empty line", "\n"},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(send_raw(port, bytes).reply, failure + "\n");
    }
    EXPECT_FALSE(bridge->exit_intent());
}

TEST_F(Bridge, LineLengthBoundsAndAMissingLineFeed) {
    auto sized = [&](std::size_t total) {
        std::string head = R"({"method":"exit.crash","token":")" + token + R"(","pad":")";
        return head + std::string(total - 1 - head.size() - 2, 'x') + "\"}\n";
    };
    ASSERT_EQ(sized(65'536).size(), 65'536u);
    EXPECT_EQ(send_raw(port, sized(65'537)).reply, failure + "\n");
    EXPECT_FALSE(bridge->exit_crash());
    EXPECT_EQ(send_raw(port, sized(65'536)).reply, "{\"ok\":true}\n");
    EXPECT_TRUE(bridge->exit_crash());
    auto no_lf = json{{"token", token}, {"method", "exit.intent"}}.dump();
    EXPECT_EQ(send_raw(port, no_lf, "127.0.0.1", /*close_write=*/true).reply, failure + "\n");
    EXPECT_FALSE(bridge->exit_intent());
}

TEST_F(Bridge, AnyLoopbackPeerIsServed) {
    auto ex = send_raw(port, json{{"token", token}, {"method", "exit.intent"}}.dump() + "\n", "127.0.0.2");
    ASSERT_TRUE(ex.connected);
    EXPECT_EQ(ex.reply, "{\"ok\":true}\n");
}

TEST_F(Bridge, ManageShowsTheWindowAndCommitAnnouncesTheChange) {
    EXPECT_EQ(request({{"token", token}, {"method", "manage"}}), "{\"handled\":true,\"ok\":true}\n");
    auto main = std::dynamic_pointer_cast<testing_support::FakeWindow>(host->window("main"));
    EXPECT_TRUE(main->visible());
    EXPECT_TRUE(main->focused());
    EXPECT_EQ(host->events_named("skerryclient-manage-accounts").size(), 1u);

    EXPECT_EQ(request({{"token", token}, {"method", "commit"}, {"id", "a2"}}),
              R"({"accounts":[],"activeAccountId":"a1","handled":true,"ok":true})"
              "\n");
    EXPECT_EQ(committed, "a2|game|local");
    auto changed = host->events_named("skerryclient-accounts-changed");
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].payload, json::object());
}

TEST_F(Bridge, ASilentPeerDoesNotBlockTheNext) {
    int idle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(idle, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The silent connection is dropped after its 3-second limit; the next request is then served.
    EXPECT_EQ(request({{"token", token}, {"method", "exit.intent"}}), "{\"ok\":true}\n");
    ::close(idle);
}

TEST_F(Bridge, ReleaseClosesThePort) {
    bridge.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(send_raw(port, "x\n").connected);
}
