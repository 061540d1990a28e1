/*
 * Checks merge_servers_dat, which merges configured servers into the servers.dat of a game folder.
 * The tests write or copy a starting file into a scratch directory, run the merge and read the
 * result back through a separate NBT reader, so that the code's own parser does not vouch for its
 * own writer. Kept entries come first and configured ones after them, with the previous file saved
 * as servers.dat.bak. When a merge fails, the tests expect the old file to be untouched.
 */
#include "launch/servers_dat.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "nbt_reader.hpp"
#include "support/scratch_dir.hpp"

using namespace skerryclient_lib;
using nlohmann::json;
using skerry_test::independent_nbt_dump;
using skerry_test::named;

namespace {

// Returns the raw bytes, so tests can compare whole files. SKERRY_FIXTURES_DIR is a macro that the
// build has to define as a string.
std::string fixture(const std::string& name) {
    return skerry_test::read_file(std::string(SKERRY_FIXTURES_DIR) + "/launch/" + name);
}

// The servers of a file as the independent reader sees them: [{name: {t, v}, ...}, ...].
std::vector<json> servers_of(const std::filesystem::path& file) {
    auto dump = independent_nbt_dump(file);
    // A read error marks the test as failed but does not stop this helper, since ASSERT cannot be
    // used in a function that returns a value.
    EXPECT_FALSE(dump.contains("error")) << dump.dump();
    std::vector<json> out;
    auto list = named(dump["v"], "servers");
    for (const auto& item : list["v"]["items"]) {
        json server = json::object();
        // Each entry is a pair of tag name and typed value. Collecting them in an object makes
        // comparisons independent of the order of tags in the file.
        for (const auto& entry : item["v"]) server[entry[0].get<std::string>()] = entry[1];
        out.push_back(server);
    }
    return out;
}

// Empty on success, so an expected message also proves that the merge failed.
std::string merge_error(const std::filesystem::path& dir, const json& configured) {
    auto r = servers::merge_servers_dat(dir, configured);
    return r ? "" : r.error().message();
}

}  // namespace

TEST(ServersDat, FirstFileHoldsOnlyTheConfiguredServer) {
    skerry_test::ScratchDir dir;
    auto game = dir / "profiles/a/game";
    // The game folder does not exist yet; the merge has to create it with its parents.
    ASSERT_TRUE(servers::merge_servers_dat(game, json::parse(R"([{"ip":"192.0.2.10","name":"Lobby"}])")));
    auto dump = independent_nbt_dump(game / "servers.dat");
    ASSERT_EQ(dump["v"].size(), 1u);
    auto list = servers_of(game / "servers.dat");
    ASSERT_EQ(list.size(), 1u);
    // In NBT, type 8 is a string and type 1 a byte. acceptTextures is added although the
    // configuration does not mention it.
    EXPECT_EQ(list[0], json::parse(R"({"name":{"t":8,"v":"Lobby"},"ip":{"t":8,"v":"192.0.2.10"},
                                       "acceptTextures":{"t":1,"v":1}})"));
    // There was no earlier file, so there is nothing to back up.
    EXPECT_FALSE(std::filesystem::exists(game / "servers.dat.bak"));
    EXPECT_FALSE(std::filesystem::exists(game / "servers.dat.skerryclient.part"));
}

TEST(ServersDat, ReplacesTheEntryAtTheSameAddressAndKeepsABackup) {
    skerry_test::ScratchDir dir;
    ASSERT_TRUE(servers::merge_servers_dat(dir.path(), json::parse(R"([{"ip":"LOBBYHOST.","name":"Mine"},
                                                                        {"ip":"other.example"}])")));
    auto before = skerry_test::read_file(dir / "servers.dat");
    // "  LobbyHost " and "LOBBYHOST." meet after trimming, lower-casing and dropping the final
    // dot. Port 25565 is the default and is left out of the written address.
    ASSERT_TRUE(
        servers::merge_servers_dat(dir.path(), json::parse(R"([{"address":"  LobbyHost ","port":25565}])")));
    EXPECT_EQ(skerry_test::read_file(dir / "servers.dat.bak"), before);
    auto list = servers_of(dir / "servers.dat");
    ASSERT_EQ(list.size(), 2u);
    // A replaced entry does not keep its place: the old one is removed and the new one goes to the
    // end, so other.example moves up to index 0.
    EXPECT_EQ(list[0]["ip"]["v"], "other.example");
    EXPECT_EQ(list[1]["ip"]["v"], "LobbyHost");
    // The old name "Mine" is not carried over; an entry without a name gets the default.
    EXPECT_EQ(list[1]["name"]["v"], "Minecraft Server");
}

TEST(ServersDat, AddressAndPortForms) {
    struct Case {
        const char* server;
        const char* ip;  // nullptr: the merge fails with `error`
        const char* error = "";
    };
    // An IPv6 address gets brackets when a port is appended, but not a second pair. A port that is
    // a string, negative or fractional is ignored, while 0 and values above 65535 are errors. The
    // first key present decides: a null port hides serverPort, and a blank ip is an error even
    // with a usable address beside it.
    const Case cases[] = {
        {R"({"ip":"2001:db8::1","port":25566})", "[2001:db8::1]:25566"},
        {R"({"ip":"[2001:db8::1]","port":25566})", "[2001:db8::1]:25566"},
        {R"({"ip":"LobbyHost","port":25566})", "LobbyHost:25566"},
        {R"({"serverIp":"h","serverPort":25570})", "h:25570"},
        {R"({"ip":"h","port":"25566"})", "h"},
        {R"({"ip":"h","port":-1})", "h"},
        {R"({"ip":"h","port":25566.5})", "h"},
        {R"({"ip":"h","port":null,"serverPort":25566})", "h"},
        {R"({"ip":"h","port":0})", nullptr, "A configured multiplayer server has an invalid port"},
        {R"({"ip":"h","port":70000})", nullptr, "A configured multiplayer server has an invalid port"},
        {R"({"ip":"h","port":65536})", nullptr, "A configured multiplayer server has an invalid port"},
        {R"({"ip":"   ","address":"h"})", nullptr, "A configured multiplayer server is missing its address"},
        {R"({"ip":5})", nullptr, "A configured multiplayer server is missing its address"},
        {R"({"name":"x"})", nullptr, "A configured multiplayer server is missing its address"},
        {R"("h")", nullptr, "A configured multiplayer server is missing its address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        // A fresh directory per case, because a file left by the previous one would be merged in
        // and break the expected count of one.
        skerry_test::ScratchDir dir;
        auto r = servers::merge_servers_dat(dir.path(), json::array({json::parse(c.server)}));
        if (!c.ip) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message(), c.error);
            // A bad configuration is refused before anything is written.
            EXPECT_FALSE(std::filesystem::exists(dir / "servers.dat"));
            continue;
        }
        ASSERT_TRUE(r) << r.error().chain();
        auto list = servers_of(dir / "servers.dat");
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]["ip"]["v"], c.ip);
    }
}

TEST(ServersDat, DuplicatesByKeyKeepTheFirstAndNamesFallBack) {
    skerry_test::ScratchDir dir;
    // "Play.Example" and "play.example." share a key, so only the first is kept, and its title
    // serves as the name. A name that is present but blank gives the default instead of falling
    // back to the title.
    ASSERT_TRUE(servers::merge_servers_dat(
        dir.path(), json::parse(R"([{"ip":"Play.Example","title":" First "},{"ip":"play.example."},
                                   {"ip":"x","name":"  ","title":"ignored"}])")));
    auto list = servers_of(dir / "servers.dat");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["name"]["v"], "First");
    EXPECT_EQ(list[1]["name"]["v"], "Minecraft Server");
    // Surrounding spaces and all trailing dots go, inner dots stay.
    EXPECT_EQ(servers::normalize_address(" A.b.. "), "a.b");
    // Normalising leaves an explicit default port in place, so an address string with ":25565"
    // counts as a different key from the bare host.
    EXPECT_NE(servers::normalize_address("LobbyHost"), servers::normalize_address("LobbyHost:25565"));
}

TEST(ServersDat, RealFileKeepsEveryOtherEntryAndTagWithItsType) {
    skerry_test::ScratchDir dir;
    auto original = fixture("servers-modern-hidden-icons.dat");
    dir.write("servers.dat", original);
    auto before = servers_of(dir / "servers.dat");
    ASSERT_EQ(before.size(), 2u);
    // Replace the first server by address, keep the second with all its tags.
    auto first_ip = before[0]["ip"]["v"].get<std::string>();
    // The added spaces and dot still have to match the existing entry.
    ASSERT_TRUE(servers::merge_servers_dat(dir.path(),
                                           json::array({{{"ip", " " + first_ip + ". "}, {"name", "Ours"}}})));
    EXPECT_EQ(skerry_test::read_file(dir / "servers.dat.bak"), original);
    auto after = servers_of(dir / "servers.dat");
    ASSERT_EQ(after.size(), 2u);
    // Compares every tag with its type, so an unknown tag that was lost or rewritten as another
    // type would show here.
    EXPECT_EQ(after[0], before[1]);
    EXPECT_EQ(after[1]["name"]["v"], "Ours");
    EXPECT_EQ(after[1]["ip"]["v"], first_ip + ".");  // trimmed, not normalised
    // Just name, ip and acceptTextures: the new entry takes over no further tags from the one it
    // replaced.
    EXPECT_EQ(after[1].size(), 3u);
}

TEST(ServersDat, EmptyArrayRewritesTheFileUnchangedInContent) {
    skerry_test::ScratchDir dir;
    auto original = fixture("servers-legacy-utf8-icons.dat");
    dir.write("servers.dat", original);
    // With nothing to add the file is still parsed, backed up and written again. Equal bytes show
    // that the writer reproduces what the reader took in.
    ASSERT_TRUE(servers::merge_servers_dat(dir.path(), json::array()));
    EXPECT_EQ(skerry_test::read_file(dir / "servers.dat"), original);
    EXPECT_EQ(skerry_test::read_file(dir / "servers.dat.bak"), original);
}

TEST(ServersDat, OtherRootTagsSurvive) {
    skerry_test::ScratchDir dir;
    // Root with an Int "version" before the list and a Long after it.
    std::string bytes(
        "\x0a\x00\x00"
        "\x03\x00\x07version\x00\x00\x00\x2a"
        "\x09\x00\x07servers\x0a\x00\x00\x00\x00"
        "\x04\x00\x01z\x00\x00\x00\x00\x00\x00\x00\x07"
        "\x00",
        46);
    dir.write("servers.dat", bytes);
    ASSERT_TRUE(servers::merge_servers_dat(dir.path(), json::parse(R"([{"ip":"a"}])")));
    auto dump = independent_nbt_dump(dir / "servers.dat");
    // Type 3 is Int and 0x2a is 42; type 4 is Long. A writer that narrowed or widened numbers
    // would fail on the type even if the value matched.
    EXPECT_EQ(named(dump["v"], "version"), json::parse(R"({"t":3,"v":42})"));
    EXPECT_EQ(named(dump["v"], "z"), json::parse(R"({"t":4,"v":7})"));
    EXPECT_EQ(servers_of(dir / "servers.dat").size(), 1u);
}

TEST(ServersDat, UnusableFilesAreLeftAsTheyWere) {
    struct Case {
        const char* what;
        std::string bytes;
        // A leading semicolon marks the "Could not parse" form of the message; otherwise the
        // suffix follows the file path directly.
        std::string suffix;
    };
    // The explicit lengths keep the zero bytes inside the literals. The last case is valid NBT
    // whose "servers" tag is a string, so it passes the parser and fails on the later check of the
    // list.
    const Case cases[] = {
        {"gzip", std::string("\x1f\x8b\x08\x00\x00\x00", 6), "; it was left unchanged"},
        {"truncated", fixture("servers-minimal-hidden.dat").substr(0, 40), "; it was left unchanged"},
        {"root not a compound", std::string("\x08\x00\x00\x00\x00", 5), "; it was left unchanged"},
        {"servers not a list", std::string("\x0a\x00\x00\x08\x00\x07servers\x00\x01x\x00", 17),
         " has an invalid servers list; it was left unchanged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        skerry_test::ScratchDir dir;
        auto file = dir.write("servers.dat", c.bytes);
        auto message = merge_error(dir.path(), json::parse(R"([{"ip":"a"}])"));
        if (c.suffix.starts_with(";"))
            EXPECT_EQ(message, "Could not parse " + file.string() + c.suffix);
        else
            EXPECT_EQ(message, file.string() + c.suffix);
        // A file that cannot be understood may still matter to the player, so neither it nor its
        // folder may change: no backup and no partial file.
        EXPECT_EQ(skerry_test::read_file(file), c.bytes);
        EXPECT_FALSE(std::filesystem::exists(dir / "servers.dat.bak"));
        EXPECT_FALSE(std::filesystem::exists(dir / "servers.dat.skerryclient.part"));
    }
}

TEST(ServersDat, ABackupThatCannotBeWrittenStopsBeforeTheReplace) {
    skerry_test::ScratchDir dir;
    auto original = fixture("servers-minimal-hidden.dat");
    auto file = dir.write("servers.dat", original);
    // A folder where the backup should go makes the copy fail, even for root.
    std::filesystem::create_directories(dir / "servers.dat.bak/x");
    // The backup comes before the replacement, so its failure must leave the original bytes in
    // place. The message names the file being saved, not the backup.
    EXPECT_EQ(merge_error(dir.path(), json::parse(R"([{"ip":"a"}])")), "Could not back up " + file.string());
    EXPECT_EQ(skerry_test::read_file(file), original);
    EXPECT_FALSE(std::filesystem::exists(dir / "servers.dat.skerryclient.part"));
}

TEST(ServersDat, UnreadableFileAndUncreatableFolderStopTheMerge) {
    skerry_test::ScratchDir dir;
    // A folder in place of the file exists but cannot be read as one, which must not be taken for
    // a missing file.
    std::filesystem::create_directories(dir / "g/servers.dat");
    EXPECT_EQ(merge_error(dir / "g", json::array()), "Could not read " + (dir / "g/servers.dat").string());
    // A plain file where a parent folder is needed makes creating "file/game" impossible.
    dir.write("file", "x");
    auto r = servers::merge_servers_dat(dir / "file/game", json::array());
    ASSERT_FALSE(r);
    // Only the part with the system error is checked, because its wording depends on the platform.
    EXPECT_NE(r.error().message().find("(os error"), std::string::npos) << r.error().message();
}
