/*
 * Checks servers::ping, and the ping_minecraft_server command on top of it, against a local
 * StatusServer that answers with prepared bytes. Each test picks a reply, pings the server's port
 * and judges the parsed status or the error message. The cases run from a well-formed status
 * through oddly shaped members to refused packets, failed connections and replies that stall. With
 * hold_open the server keeps the line open after its bytes, which separates a refusal from a mere
 * end of data.
 */
#include "launch/server_ping.hpp"

#include <gtest/gtest.h>

#include "commands/command_fixture.hpp"
#include "fakes/status_server.hpp"

using namespace skerryclient_lib;
using testing_support::StatusServer;

namespace {

// Turns fixed bytes into a reply that ignores the request. The bytes are moved into the lambda, so
// they live as long as the reply does.
StatusServer::Reply answer(std::string bytes) {
    return [bytes = std::move(bytes)](const std::string&) { return bytes; };
}

// Gives an empty string on success, so comparing with a message also proves that the ping failed.
std::string error_of(const Result<servers::ServerStatus>& r) {
    return r ? "" : r.error().message();
}

}  // namespace

TEST(ServerPing, SendsTheHandshakeAndReadsTheStatus) {
    StatusServer server(answer(StatusServer::status_packet(
        R"({"version":{"name":"1.21.4","protocol":769},"players":{"max":20,"online":3},
            "description":{"text":"A","extra":[{"text":"B"},"C",{"extra":["D"]}],"bold":true},
            "favicon":"data:image/png;base64,AAAA"})")));
    std::string host = "localhost";
    auto r = servers::ping(host, server.port());
    ASSERT_TRUE(r) << r.error().chain();
    EXPECT_EQ(r->online, 3u);
    EXPECT_EQ(r->max, 20u);
    EXPECT_EQ(r->version, "1.21.4");
    // The description is flattened depth first: the text "A", then its extras "B", the bare string
    // "C" and the nested "D". Styling such as bold is dropped.
    EXPECT_EQ(r->motd, "ABCD");
    EXPECT_EQ(r->favicon, "data:image/png;base64,AAAA");
    auto json = r->to_json();
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
    // Pins the order of the keys as well as their names.
    EXPECT_EQ(keys, (std::vector<std::string>{"online", "max", "latency", "version", "motd", "favicon"}));

    auto p = server.port();
    // The explicit length 2 is needed because the literal begins with a zero byte, which would
    // otherwise end it. The 9 is the length of "localhost", and the port goes high byte first:
    // 25565, or 0x63dd, would be sent as 63 dd.
    std::string handshake = std::string("\x00\x2f", 2) + "\x09" + host +
                            std::string{static_cast<char>(p >> 8)} +
                            std::string{static_cast<char>(p & 0xff)} + "\x01";
    ASSERT_EQ(server.received().size(), 1u);
    // The handshake is followed directly by the status request, a packet of length 1 holding id 0,
    // and both arrive as one block.
    EXPECT_EQ(server.received()[0], servers::encode_packet(handshake) + std::string("\x01\x00", 2));
}

TEST(ServerPing, StatusMembersOfOtherShapes) {
    struct Case {
        const char* json;
        std::uint64_t online;
        std::optional<std::string> motd;
        std::optional<std::string> version;
    };
    // Members of the wrong shape do not fail the ping. Counts of -1, 3.5 or "many" read as 0,
    // while the largest 64-bit value survives intact. A null description gives an empty motd but
    // an absent one gives none, and in an array the number 1 is skipped, leaving "ab". Even a root
    // that is not an object is accepted.
    const Case cases[] = {
        {R"({"players":{"online":-1,"max":5},"description":"plain"})", 0, "plain", std::nullopt},
        {R"({"players":{"online":3.5},"description":null})", 0, "", std::nullopt},
        {R"({"players":"many","version":{"name":7}})", 0, std::nullopt, std::nullopt},
        {R"({"players":{"online":18446744073709551615},"version":{"name":"x"},"description":[1,"a",{"text":"b"}]})",
         18446744073709551615ull, "ab", "x"},
        {R"([1,2])", 0, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        StatusServer server(answer(StatusServer::status_packet(c.json)));
        auto r = servers::ping("127.0.0.1", server.port());
        ASSERT_TRUE(r) << r.error().chain();
        EXPECT_EQ(r->online, c.online);
        EXPECT_EQ(r->motd, c.motd);
        EXPECT_EQ(r->version, c.version);
        EXPECT_EQ(r->favicon, std::nullopt);
    }
}

TEST(ServerPing, HostileAnswersAreRefused) {
    // Five bytes of seven bits already cover 32 bits, so a fifth byte that still announces another
    // one is too much.
    const std::string big_varint = "\xff\xff\xff\xff\xff\x01";
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    };
    // In the hand-built replies, 05 is the packet length and 00 the packet id, so the JSON length
    // comes next. 2,097,153 is one more than 2 MiB.
    const Case cases[] = {
        {"packet id 1", StatusServer::status_packet("{}", 1), "Server returned an invalid status packet"},
        {"length VarInt of six bytes", big_varint, "Minecraft VarInt is too large"},
        {"JSON length VarInt of six bytes", std::string("\x05\x00", 2) + big_varint,
         "Minecraft VarInt is too large"},
        // Refused on the announced length: the server sends nothing more and holds the line open.
        {"announced 2,097,153 bytes", std::string("\x05\x00", 2) + servers::encode_varint(2'097'153),
         "Server status response is too large"},
        {"announced 4 GiB", std::string("\x05\x00", 2) + servers::encode_varint(0xffffffffu),
         "Server status response is too large"},
        {"not JSON", StatusServer::status_packet("{nope"), "Server status was invalid JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With the line held open, a client that waited for the announced bytes would end in a
        // timeout and not in the expected message.
        StatusServer server(answer(c.bytes), /*hold_open=*/true);
        EXPECT_EQ(error_of(servers::ping("127.0.0.1", server.port())), c.error);
    }
}

TEST(ServerPing, LargestStatusIsAccepted) {
    // The JSON around the filler takes 18 characters, 16 before it and 2 after, so the total lands
    // exactly on the limit.
    std::string json =
        R"({"description":")" + std::string(servers::max_status_json_bytes - 18, 'x') + R"("})";
    ASSERT_EQ(json.size(), servers::max_status_json_bytes);
    StatusServer server(answer(StatusServer::status_packet(json)));
    auto r = servers::ping("127.0.0.1", server.port());
    ASSERT_TRUE(r) << r.error().chain();
    EXPECT_EQ(r->motd->size(), servers::max_status_json_bytes - 18);
}

TEST(ServerPing, ConnectionFailuresAndEarlyClose) {
    std::uint16_t closed_port;
    {
        // The server is destroyed at the end of this block, which frees a port number that was
        // valid a moment ago and now has no listener.
        StatusServer gone(answer(""));
        closed_port = gone.port();
    }
    auto r = servers::ping("127.0.0.1", closed_port);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Could not connect to 127.0.0.1:" + std::to_string(closed_port));
    // The message names only the address; the reason for the failure must be kept as the cause.
    ASSERT_NE(r.error().cause(), nullptr);

    // Three bytes cover the packet length, the id and the JSON length, so the connection ends
    // before the announced two bytes "{}".
    StatusServer half(answer(StatusServer::status_packet("{}").substr(0, 3)));
    EXPECT_NE(error_of(servers::ping("127.0.0.1", half.port())), "");
}

TEST(ServerPing, HostTooLongForTheHandshakeIsRefusedBeforeAnyLookup) {
    // The complaint is about the string and not about resolving or connecting, so the length check
    // has to come first.
    EXPECT_EQ(error_of(servers::ping(std::string(32'768, 'a'), 25565)), "Minecraft string is too long");
}

TEST(ServerPing, SilentServerTimesOut) {
    StatusServer server(answer(""), /*hold_open=*/true);
    servers::PingLimits limits;
    limits.io = std::chrono::milliseconds(300);
    auto r = servers::ping("127.0.0.1", server.port(), limits);
    ASSERT_FALSE(r);
    // This is the text of EAGAIN on Linux, which a blocking socket read returns when its receive
    // timeout runs out.
    EXPECT_EQ(r.error().message(), "Resource temporarily unavailable (os error 11)");
}

TEST(ServerPing, TrickleIsCutByTheOverallDeadline) {
    // A reply whose JSON never completes within the overall limit, each wait shorter than io.
    StatusServer server(answer(std::string("\x05\x00", 2) + servers::encode_varint(1000) + "{"), true);
    servers::PingLimits limits;
    limits.overall = std::chrono::milliseconds(400);
    auto started = std::chrono::steady_clock::now();
    auto r = servers::ping("127.0.0.1", server.port(), limits);
    ASSERT_FALSE(r);
    // Ten times the 400 ms limit, which leaves room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
}

class PingCommand : public commands_test::CommandTest {};

TEST_F(PingCommand, AnswersTheStatusObjectAndErrors) {
    StatusServer server(answer(StatusServer::status_packet(R"({"players":{"online":1,"max":2}})")));
    auto ok = call("ping_minecraft_server", {{"host", "127.0.0.1"}, {"port", server.port()}});
    ASSERT_TRUE(ok.ok) << ok.text;
    EXPECT_EQ(ok.value()["online"], 1);
    // A favicon the server did not send still appears as a key, with a null value.
    EXPECT_EQ(ok.value()["favicon"], nullptr);
    // 70000 does not fit in 16 bits. It must be refused, not wrapped round to port 4464.
    auto bad = call("ping_minecraft_server", {{"host", "127.0.0.1"}, {"port", 70000}});
    EXPECT_FALSE(bad.ok);
    auto missing = call("ping_minecraft_server", {{"port", 1}});
    EXPECT_FALSE(missing.ok);
}
