// Pause and Cancel while a content file comes in: a resource pack and a modpack's .mrpack, from a
// CDN fake that sends the first part of the file and holds the rest.
#include <chrono>
#include <thread>

#include "pack_fixture.hpp"
#include "support/random_bytes.hpp"
#include "transfer/transfer_control.hpp"

namespace {

using skerryclient_lib::Json;
using skerry_test::random_bytes;
using namespace std::chrono_literals;
namespace stdfs = std::filesystem;
namespace tc = skerryclient_lib::transfer_control;

constexpr std::size_t kFirstPart = 64 * 1024;

struct Item {
    const char* type;
    const char* slug;
};

void PrintTo(const Item& item, std::ostream* os) { *os << item.type; }

class ContentTransfer : public content_test::PackTest, public ::testing::WithParamInterface<Item> {
  protected:
    void TearDown() override {
        // A held body must not keep the fake's thread after the test.
        if (!cdn_path.empty()) modrinth.cdn().release(cdn_path);
        PackTest::TearDown();
    }

    // Publishes the item with a file of `size` bytes whose first part comes at once and whose
    // rest waits for release(); answers the file's bytes.
    std::string publish_held(std::size_t size) {
        const Item item = GetParam();
        std::string bytes;
        if (std::string(item.type) == "modpack") {
            bytes = pack(index_of(Json::array()), {{"overrides/big.bin", random_bytes(size, 7)}});
            publish_pack(item.slug, "PaCk0001", "R1", bytes);
            cdn_path = "/data/PaCk0001/versions/R1/" + std::string(item.slug) + ".mrpack";
        } else {
            bytes = random_bytes(size, 7);
            add_resource_pack("Faithful.zip", bytes);
            cdn_path = "/data/FaIth001/versions/FvR1/Faithful.zip";
        }
        modrinth.cdn().fault(cdn_path, {.trickle_bytes = 16 * 1024, .trickle_every = 0ms, .hold_at = kFirstPart});
        return bytes;
    }

    Json args() const {
        const Item item = GetParam();
        if (std::string(item.type) == "modpack") return pack_args(item.slug, "p1");
        return install_args(item.slug, item.type);
    }

    // Waits until the fake has handed the first part of the file to the connection.
    void wait_for_first_part() {
        for (int i = 0; i < 2000 && modrinth.cdn().sent(cdn_path) < kFirstPart; ++i) std::this_thread::sleep_for(5ms);
        ASSERT_GE(modrinth.cdn().sent(cdn_path), kFirstPart);
    }

    // Waits until the fake has sent `size` bytes or has sent nothing more for a while (a paused
    // client's buffers are full).
    void wait_until_sending_stops(std::size_t size) {
        std::size_t sent = 0;
        for (int still = 0; still < 40;) {
            std::this_thread::sleep_for(10ms);
            const std::size_t now = modrinth.cdn().sent(cdn_path);
            still = now == sent ? still + 1 : 0;
            sent = now;
            if (sent >= size) break;
        }
    }

    // Files under the game folder whose name says they are staged or part files.
    std::vector<std::string> staged_files() const {
        std::vector<std::string> out;
        if (!stdfs::exists(game_dir())) return out;
        for (const auto& e : stdfs::recursive_directory_iterator(game_dir())) {
            const std::string name = e.path().filename().string();
            if (name.find("skerryclient.part") != std::string::npos || name.find("staging") != std::string::npos)
                out.push_back(e.path().lexically_relative(game_dir()).string());
        }
        return out;
    }

    std::string cdn_path;
};

TEST_P(ContentTransfer, ACancelMidFileClosesTheConnectionAtOnceAndLeavesNothingOfTheItem) {
    publish_held(1 << 20);
    auto pending = host->invoke("install_modrinth_content", args());
    wait_for_first_part();
    ASSERT_EQ(call("cancel_transfer").text, R"({"cancelled":true,"paused":false})");
    // The rest of the file never comes: only the cancel can end the install.
    ASSERT_EQ(pending.wait_for(20s), std::future_status::ready) << "the cancel was not heard mid-file";
    auto answer = pending.get();
    EXPECT_EQ(answer.error(), "Transfer cancelled");
    EXPECT_TRUE(record().empty());
    EXPECT_TRUE(staged_files().empty());
    EXPECT_FALSE(stdfs::exists(game_dir() / "resourcepacks" / "Faithful.zip"));
    EXPECT_FALSE(stdfs::exists(game_dir() / "big.bin"));
    EXPECT_FALSE(tc::status().cancelled);
    EXPECT_EQ(modrinth.cdn().count(cdn_path), 1u);
}

TEST_P(ContentTransfer, APauseMidFileStopsReadingAndResumeCompletesTheFile) {
    // Larger than what the connection's buffers hold, so that a client that reads on while
    // paused lets the server send all of it.
    constexpr std::size_t kSize = 48u << 20;
    const std::string bytes = publish_held(kSize);
    auto pending = host->invoke("install_modrinth_content", args());
    wait_for_first_part();
    ASSERT_EQ(call("set_transfer_paused", {{"paused", true}}).text, R"({"cancelled":false,"paused":true})");
    // Home's quick-start pack check and a refused Java set-up each open and close a transfer of
    // their own: neither is held by the install's pause, and neither lets the install go on.
    call("validate_quick_start_pack", {{"profileId", "p1"}});
    call("setup_bundled_java_runtime", {{"majorVersion", 18}});
    EXPECT_EQ(call("get_transfer_status").value().at("paused"), true);
    modrinth.cdn().release(cdn_path);
    // The server sends until the paused client's buffers are full, then waits on it.
    wait_until_sending_stops(bytes.size());
    EXPECT_LT(modrinth.cdn().sent(cdn_path), bytes.size()) << "the paused download read the whole file";
    EXPECT_EQ(pending.wait_for(0s), std::future_status::timeout);
    EXPECT_TRUE(record().empty());

    ASSERT_EQ(call("set_transfer_paused", {{"paused", false}}).text, R"({"cancelled":false,"paused":false})");
    ASSERT_EQ(pending.wait_for(60s), std::future_status::ready);
    auto answer = pending.get();
    ASSERT_TRUE(answer.ok) << answer.error();
    if (std::string(GetParam().type) == "modpack") {
        EXPECT_EQ(skerry_test::read_file(game_dir() / "big.bin"), random_bytes(kSize, 7));
    } else {
        EXPECT_EQ(skerry_test::read_file(game_dir() / "resourcepacks" / "Faithful.zip"), bytes);
    }
    EXPECT_EQ(record().size(), 1u);
    EXPECT_TRUE(staged_files().empty());
    // The pause ended the request; the Resume asked again, from the bytes that had come (none,
    // when the pause came before the first block reached the install).
    EXPECT_EQ(modrinth.cdn().count(cdn_path), 2u);
    EXPECT_FALSE(tc::status().paused);
}

INSTANTIATE_TEST_SUITE_P(Items, ContentTransfer,
                         ::testing::Values(Item{"resourcepack", "faithful"}, Item{"modpack", "cozy"}),
                         [](const auto& info) { return std::string(info.param.type); });

class ModpackFiles : public content_test::PackTest {};

TEST_F(ModpackFiles, ACancelMidIndexFileEndsTheImportWithNothingLeft) {
    const std::string jar = random_bytes(1 << 20, 3);
    const Json files = Json::array({index_file("mods/held.jar", jar)});
    const std::string path = "/data/files/1/held.jar";
    modrinth.cdn().fault(path, {.trickle_bytes = 16 * 1024, .trickle_every = 0ms, .hold_at = kFirstPart});
    publish_pack("cozy", "PaCk0001", "R1", pack(index_of(files), {{"overrides/options.txt", "fov:90"}}));
    auto pending = host->invoke("install_modrinth_content", pack_args("cozy", "p1"));
    for (int i = 0; i < 2000 && modrinth.cdn().sent(path) < kFirstPart; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_GE(modrinth.cdn().sent(path), kFirstPart);
    ASSERT_TRUE(call("cancel_transfer").ok);
    const bool heard = pending.wait_for(20s) == std::future_status::ready;
    modrinth.cdn().release(path);
    ASSERT_TRUE(heard) << "the cancel was not heard mid-file";
    EXPECT_EQ(pending.get().error(), "Transfer cancelled");
    EXPECT_TRUE(record().empty());
    // No file of the pack, staged or placed, is left in the profile.
    for (const auto& e : stdfs::recursive_directory_iterator(game_dir()))
        EXPECT_TRUE(e.is_directory()) << e.path();
}

}  // namespace
