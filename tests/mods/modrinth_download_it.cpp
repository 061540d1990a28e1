// One Modrinth file into a mods folder: reuse, checksum rules, size checks, address rules and the
// staged replacement.
#include <gtest/gtest.h>

#include <thread>

#include "base/digest.hpp"
#include "fakes/modrinth_fake.hpp"
#include "mods/modrinth_client.hpp"
#include "mods/modrinth_download.hpp"
#include "mods_fixture.hpp"

namespace {

using namespace mods_test;
namespace mods = skerryclient_lib::mods;
namespace tc = skerryclient_lib::transfer_control;
using skerryclient_lib::digest::sha1_hex;
using skerryclient_lib::digest::sha512_hex;

// Runs mods::download_modrinth_file against a fake CDN and judges it by the returned size or
// error, the files left in the mods folder, the logged requests and the process-wide transfer
// counters. file() describes a release by hashing the same `bytes` string that the fake route
// serves, so a test creates a mismatch by altering the description and not the served data.
// download() then joins the chosen name to the mods folder and passes on the placing rules. The
// last two tests skip the network and call the address builder and the staging step directly. The
// base SetUp has to run first, because it resets the transfer state that the counter checks rely
// on.
class Download : public ModsHome {
  protected:
    void SetUp() override {
        ModsHome::SetUp();
        dir = home.path() / "mods";
        stdfs::create_directories(dir);
        // The path must equal the path part of the address built in file(). The reply reads
        // `bytes` when a request arrives, not when the route is registered.
        modrinth.cdn.route("GET", "/data/PA/versions/v1/a.jar", [this](const skerry_test::RecordedRequest&) {
            return skerry_test::reply(200, bytes);
        });
    }
    // A null size leaves the "size" key out instead of writing a null, so tests that pass only
    // hashes cover a release with no stated size.
    Json file(Json hashes, Json size = nullptr) {
        Json f{{"url", "https://cdn.modrinth.com/data/PA/versions/v1/a.jar"},
               {"filename", "a.jar"},
               {"hashes", hashes}};
        if (!size.is_null()) f["size"] = size;
        return f;
    }
    skerryclient_lib::Result<std::uint64_t> download(const Json& f, const std::string& name = "a.jar",
                                                     const mods::JarPlacing& how = {}) {
        auto client = mods::modrinth_client();
        EXPECT_TRUE(client);
        return mods::download_modrinth_file(*client, f, dir / name, how);
    }
    // An earlier a.jar of the project's own, which its next release may replace.
    mods::JarPlacing own_earlier_jar(const std::string& old_bytes) {
        std::ofstream(dir / "a.jar") << old_bytes;
        // The record goes into the parent of the mods folder, next to it and not inside it. The
        // slug "a" on its line is what the predicate below matches.
        std::ofstream(home.path() / ".skerryclient-managed-mods.json")
            << Json::array({Json{{"slug", "a"}, {"filename", "a.jar"}}}).dump();
        return {.own = {.content = nullptr,
                        .managed = [](const Json& line) { return line.value("slug", "") == "a"; }}};
    }

    skerry_test::ModrinthFake modrinth;
    // Built from modrinth.roles(), so it must stay declared after the fake. Reverse destruction
    // order also drops the override before the fake goes away.
    skerry_test::EndpointsOverride endpoints{modrinth.roles()};
    std::string bytes = "the new jar";
    stdfs::path dir;
};

TEST_F(Download, AFileAlreadyInPlaceIsKeptWithoutARequest) {
    // The file on disk matches both digest and size, so the call returns 11, the length of "the
    // new jar", without a request. The total stays at 0 as well, so a reused file is not even
    // announced.
    std::ofstream(dir / "a.jar") << bytes;
    auto size = download(file({{"sha512", sha512_hex(bytes)}}, bytes.size()));
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, bytes.size());
    EXPECT_TRUE(modrinth.cdn.requests().empty());
    EXPECT_EQ(tc::TOTAL_BYTES.load(), 0u);
    EXPECT_EQ(tc::DOWNLOADED_BYTES.load(), 0u);
}

TEST_F(Download, Sha1AloneVerifiesAndTheCountersMove) {
    auto size = download(file({{"sha1", sha1_hex(bytes)}}, bytes.size()));
    ASSERT_TRUE(size) << size.error().chain();
    EXPECT_EQ(read_text(dir / "a.jar"), bytes);
    EXPECT_EQ(tc::TOTAL_BYTES.load(), bytes.size());
    EXPECT_EQ(tc::DOWNLOADED_BYTES.load(), bytes.size());
}

TEST_F(Download, ChecksumRules) {
    // A sha512 that is present but null is an error even though the sha1 beside it is right. That
    // differs from the test above, where the sha512 key is absent and sha1 alone is enough.
    auto missing = download(file({{"sha512", nullptr}, {"sha1", sha1_hex(bytes)}}));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "Modrinth file checksum is missing");
    EXPECT_TRUE(modrinth.cdn.requests().empty());

    std::string upper = sha512_hex(bytes);
    // Hex digests must match in either case. The cast to unsigned char is needed because
    // std::toupper is undefined for negative char values.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(download(file({{"sha512", upper}})));
}

TEST_F(Download, ARightDigestWithAWrongSizeIsRefusedAndTheOldFileStays) {
    const auto how = own_earlier_jar("old");
    // The digest is right and the stated size is 16 against 11 real bytes, so the size check is
    // the one that has to refuse the file.
    auto r = download(file({{"sha512", sha512_hex(bytes)}}, bytes.size() + 5), "a.jar", how);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Modrinth download size mismatch");
    EXPECT_EQ(read_text(dir / "a.jar"), "old");
    EXPECT_EQ(tc::TOTAL_BYTES.load(), bytes.size() + 5);  // announced once, kept after a failure
    EXPECT_EQ(tc::DOWNLOADED_BYTES.load(), 0u);
}

TEST_F(Download, OnlyHttpsAddressesAreFetched) {
    Json f = file({{"sha1", sha1_hex(bytes)}});
    f["url"] = "file:///etc/hostname";
    auto r = download(f);
    ASSERT_FALSE(r);
    // The refusal of the scheme arrives wrapped in the retry message, so it is raised inside the
    // attempts. A missing address, tested next, is reported bare, before any attempt is made.
    EXPECT_EQ(r.error().message(),
              "Could not download a.jar from Modrinth after 3 attempts: Refused to download "
              "file:///etc/hostname: only "
              "HTTPS addresses are allowed");
    f.erase("url");
    EXPECT_EQ(download(f).error().message(), "Modrinth file URL is missing");
}

TEST_F(Download, ACancelEndsARequestThatWaitsOnASilentServer) {
    // The reply is held for 5 seconds and the cancel comes after 200 ms. A download that noticed
    // the cancel only once the reply arrived would break the 3 second bound below.
    modrinth.cdn.fault("/data/PA/versions/v1/a.jar", {.delay = std::chrono::seconds(5)});
    tc::open();
    std::thread canceller([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        tc::cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    auto r = download(file({{"sha1", sha1_hex(bytes)}}));
    // Joining before close() keeps the cancel inside the opened transfer, and a std::thread
    // destroyed while still joinable would end the process.
    canceller.join();
    tc::close();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Transfer cancelled");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_FALSE(stdfs::exists(dir / "a.jar"));
}

TEST_F(Download, ADestinationWithoutAPlainNameIsRefusedAfterTheDownload) {
    // The destination becomes dir / "..", whose last component is no file name. The single logged
    // request shows that this is checked after the fetch.
    auto r = download(file({{"sha1", sha1_hex(bytes)}}), "..");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Invalid mod destination");
    EXPECT_EQ(modrinth.cdn.requests().size(), 1u);
}

TEST_F(Download, NoFabricMavenAddressForOddFabricApiNames) {
    const std::string url = "https://cdn.modrinth.com/data/P7dR8mSH/versions/x/f.jar";
    EXPECT_TRUE(mods::fabric_maven_address(Json{{"filename", "fabric-api-0.116.9+1.21.1.jar"}}, url));
    // In turn: no version at all, a version that starts with a letter, a space inside the version,
    // and a name that does not end in .jar straight after the version.
    for (const char* name :
         {"fabric-api-.jar", "fabric-api-v1.jar", "fabric-api-1 2.jar", "fabric-api-1.jar.zip"})
        EXPECT_FALSE(mods::fabric_maven_address(Json{{"filename", name}}, url)) << name;
    // The file name is the accepted one from above. The project id inside the address differs, and
    // that alone rules the Maven address out.
    EXPECT_FALSE(mods::fabric_maven_address(Json{{"filename", "fabric-api-0.116.9+1.21.1.jar"}},
                                            "https://cdn.modrinth.com/data/OTHER/versions/x/f.jar"));
    EXPECT_TRUE(mods::contains_disallowed_char("1 2"));
    EXPECT_TRUE(mods::contains_disallowed_char("é"));
    EXPECT_FALSE(mods::contains_disallowed_char("0.116.9+1.21.1_a-b"));
}

TEST_F(Download, StagingReplacesAPlantedLinkInsteadOfWritingThroughIt) {
    const stdfs::path outside = home.path() / "outside.txt";
    std::ofstream(outside) << "keep";
    // The link occupies the staging name. Opening that name for writing would follow the link and
    // put "new" into outside.txt, so staging has to remove the link before it writes.
    stdfs::create_symlink(outside, dir / "a.jar.skerryclient.part");
    std::ofstream(dir / "a.jar") << "old";
    ASSERT_TRUE(mods::stage_mod_file(dir / "a.jar", "new"));
    EXPECT_EQ(read_text(outside), "keep");
    EXPECT_EQ(read_text(dir / "a.jar"), "new");
    EXPECT_FALSE(stdfs::exists(dir / "a.jar.skerryclient.part"));
    EXPECT_FALSE(stdfs::exists(dir / "a.jar.skerryclient.previous"));
}

}  // namespace
