/*
 * Runs real downloads from a loopback server into a temporary folder and checks what ends up on
 * disk, what was requested and what the shared transfer status counted. Each test opens the
 * transfer before its first download and closes it at the end, since the byte totals, pause and
 * cancel belong to the whole process and not to one call. Faults set on the server slow, cut or
 * spoil a reply. Tests that pause or cancel run the download on a worker thread and join it before
 * they judge its result.
 */
#include "minecraft/download.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/digest.hpp"
#include "fakes/fake_server.hpp"
#include "temp_dir.hpp"
#include "transfer/transfer_control.hpp"

namespace mc = skerryclient_lib::minecraft;
namespace tc = skerryclient_lib::transfer_control;
using namespace std::chrono_literals;
using skerry_test::minecraft::read_file;
using skerry_test::minecraft::TempDir;
using skerry_test::minecraft::write_file;

namespace {

// Counts leftover temporary files by their suffix at any depth, so a part file next to a nested
// destination is found as well.
std::size_t part_files(const std::filesystem::path& dir) {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.path().string().ends_with(".skerryclient.part")) ++n;
    return n;
}

class Download : public ::testing::Test {
protected:
    void SetUp() override {
        tc::open();
        body_ = std::string(300'000, 'x');
        // Every seventh byte is changed to a letter that depends on its position, so a body
        // resumed at the wrong place is unlikely to have the right digest.
        for (std::size_t i = 0; i < body_.size(); i += 7) body_[i] = static_cast<char>('a' + i % 26);
        sha1_ = skerryclient_lib::digest::sha1_hex(body_);
        server_.serve_text("/file.jar", body_, "application/java-archive");
    }
    void TearDown() override { tc::close(); }

    // The order of these members matters. The override is in force before client_ is built, and
    // members are destroyed in reverse, so the client is gone before the server, which waits for
    // open connections.
    skerry_test::FakeServer server_;
    skerry_test::EndpointsOverride trust_{std::map<std::string, std::string>{}};  // trusts the test CA
    skerryclient_lib::http::Client client_;
    TempDir dir_;
    std::string body_;
    std::string sha1_;
};

TEST_F(Download, StoresVerifiedFileCountsBytesAndSkipsItNextTime) {
    auto dest = dir_.path() / "libs" / "file.jar";
    // The libs folder does not exist yet; the download has to create it.
    ASSERT_TRUE(mc::ensure_download_url(client_, server_.url("/file.jar"), sha1_, body_.size(), dest));
    EXPECT_EQ(read_file(dest), body_);
    EXPECT_EQ(part_files(dir_.path()), 0u);
    EXPECT_EQ(tc::status().total, body_.size());
    EXPECT_EQ(tc::status().downloaded, body_.size());

    // The file on disk must also match when the published digest is written in capitals.
    auto upper = sha1_;
    for (char& c : upper) c = static_cast<char>(toupper(c));
    ASSERT_TRUE(mc::ensure_download_url(client_, server_.url("/file.jar"), upper, body_.size(), dest));
    // The count is still one, so the second call was settled by the file already there, and the
    // next line shows that it added no bytes.
    EXPECT_EQ(server_.count("/file.jar"), 1u);
    EXPECT_EQ(tc::status().downloaded, body_.size());
}

TEST_F(Download, WithoutSizeTheAnnouncedLengthIsCounted) {
    auto dest = dir_.path() / "noext";
    // A size of 0 means the size is not known, so the total can only come from the length the
    // server announces.
    ASSERT_TRUE(mc::ensure_download_url(client_, server_.url("/file.jar"), sha1_, 0, dest));
    EXPECT_EQ(tc::status().total, body_.size());
}

struct Bad {
    const char* name;
    skerry_test::Fault fault;
    bool wrong_size;
    const char* message_start;
};

// The test framework finds this by name and prints the case's label instead of its raw bytes.
void PrintTo(const Bad& b, std::ostream* os) { *os << b.name; }

class DownloadRefusal : public Download, public ::testing::WithParamInterface<Bad> {};

TEST_P(DownloadRefusal, LeavesTheOldFileAndNoPartFile) {
    auto dest = dir_.path() / "file.jar";
    // The old content does not match the digest, so the download is really attempted and there is
    // something to lose if it fails.
    write_file(dest, "old bytes");
    server_.fault("/file.jar", GetParam().fault);
    // One byte more than the server sends, so only the size check can object to an otherwise
    // correct body.
    const std::uint64_t size = GetParam().wrong_size ? body_.size() + 1 : body_.size();
    auto r = mc::ensure_download_url(client_, server_.url("/file.jar"), sha1_, size, dest);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message().starts_with(GetParam().message_start)) << r.error().message();
    EXPECT_EQ(read_file(dest), "old bytes");
    EXPECT_EQ(part_files(dir_.path()), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DownloadRefusal,
    ::testing::Values(Bad{"Tampered", {.corrupt = true}, false, "Download checksum did not match for "},
                      Bad{"SizeDiffers", {.times = 0}, true, "Download size did not match for "},
                      Bad{"NotFound", {.status = 404}, false, "HTTP status 404"},
                      Bad{"ServerError", {.status = 503}, false, "HTTP status 503"},
                      Bad{"Truncated", {.truncate_at = 1000}, false, "error sending request"},
                      Bad{"Dropped", {.drop = true}, false, "error sending request"}),
    [](const auto& info) { return info.param.name; });

TEST_F(Download, BodyLongerThanExpectedStopsEarly) {
    auto dest = dir_.path() / "file.jar";
    // With no checksum, the expected size of 10 is the only thing to hold the 300,000-byte body
    // against.
    auto r = mc::ensure_download_url(client_, server_.url("/file.jar"), "", 10, dest);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message().starts_with("Download size did not match for ")) << r.error().message();
    EXPECT_FALSE(std::filesystem::exists(dest));
}

TEST_F(Download, PlainHttpWithoutChecksumIsRefused) {
    skerry_test::FakeServer plain(false);
    plain.serve_text("/lib.jar", "code");
    skerryclient_lib::http::Client client;  // gone before the server, which waits for open connections
    auto dest = dir_.path() / "lib.jar";
    auto r = mc::ensure_download_url(client, plain.url("/lib.jar"), "", 0, dest);
    ASSERT_FALSE(r);
    // The refusal comes before any request is sent.
    EXPECT_EQ(plain.count("/lib.jar"), 0u);
    // The same address is accepted once a checksum is given, since the digest then vouches for the
    // content.
    ASSERT_TRUE(mc::ensure_download_url(client, plain.url("/lib.jar"), skerryclient_lib::digest::sha1_hex("code"), 4, dest));
}

TEST_F(Download, ARedirectOffHttpsIsRefusedEvenWithAChecksum) {
    skerry_test::FakeServer plain(false);
    plain.serve_text("/file.jar", body_);
    server_.route("GET", "/moved.jar", [&](const skerry_test::RecordedRequest&) {
        skerry_test::Reply moved;
        moved.status = 301;
        moved.headers = {{"Location", plain.url("/file.jar")}};
        return moved;
    });
    skerryclient_lib::http::Client client;  // gone before the servers, which wait for open connections
    auto dest = dir_.path() / "libs" / "moved.jar";
    auto r = mc::ensure_download_url(client, server_.url("/moved.jar"), sha1_, body_.size(), dest);
    ASSERT_FALSE(r);
    // The refusal lies below the outer error, so the whole chain is searched and not just the top
    // message.
    EXPECT_NE(r.error().chain().find("refused a redirect off https"), std::string::npos) << r.error().chain();
    // The redirect was not followed at all; a checksum allows a plain address given directly, but
    // not a move from https to one.
    EXPECT_EQ(plain.requests().size(), 0u);
    EXPECT_FALSE(std::filesystem::exists(dest));
    EXPECT_EQ(part_files(dir_.path()), 0u);
}

TEST_F(Download, PauseMidBodyClosesTheRequestAndResumesWhereItStopped) {
    // At 20,000 bytes every 20 ms the body takes about 300 ms, which leaves time to pause in the
    // middle of it.
    server_.fault("/file.jar", {.trickle_bytes = 20'000, .trickle_every = 20ms});
    auto dest = dir_.path() / "file.jar";
    std::optional<skerryclient_lib::Result<void>> result;
    std::jthread worker([&] { result = mc::ensure_download_url(client_, server_.url("/file.jar"), sha1_, body_.size(), dest); });
    // Pause once the body has started to arrive, however busy the machine is.
    while (tc::status().downloaded == 0) std::this_thread::sleep_for(1ms);
    tc::set_paused(true);
    // Gives the running request time to notice the pause and close before the requests are
    // counted.
    std::this_thread::sleep_for(250ms);
    const auto during = server_.count("/file.jar");
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(server_.count("/file.jar"), during) << "no request while paused";
    EXPECT_FALSE(result.has_value());
    // The slow reply is lifted before the pause ends, so the rest arrives at full speed.
    server_.clear_fault("/file.jar");
    tc::set_paused(false);
    worker.join();
    ASSERT_TRUE(result && *result) << (result && !*result ? result->error().message() : "");
    EXPECT_EQ(read_file(dest), body_);
    EXPECT_EQ(tc::status().downloaded, body_.size()) << "bytes are counted once";
    auto log = server_.requests();
    ASSERT_GE(log.size(), 2u);
    // The last request asks for a range, so the download went on from the bytes it had and did not
    // start again.
    EXPECT_TRUE(log.back().header("range").starts_with("bytes=")) << log.back().header("range");
}

TEST_F(Download, CancelWhilePausedEndsPromptly) {
    // The pause is set before the worker starts, which is why no request may have been made by the
    // end.
    tc::set_paused(true);
    auto dest = dir_.path() / "file.jar";
    std::optional<skerryclient_lib::Result<void>> result;
    std::jthread worker([&] { result = mc::ensure_download_url(client_, server_.url("/file.jar"), sha1_, body_.size(), dest); });
    // Lets the worker reach its wait, so that the cancel has to wake a paused download and not one
    // that is about to start.
    std::this_thread::sleep_for(100ms);
    const auto started = std::chrono::steady_clock::now();
    tc::cancel();
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    ASSERT_TRUE(result);
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().message(), "Transfer cancelled");
    EXPECT_EQ(server_.count("/file.jar"), 0u);
    EXPECT_FALSE(std::filesystem::exists(dest));
}

TEST_F(Download, FilesSharingAStemNeverShareATemporaryFile) {
    server_.fault("/file.jar", {.trickle_bytes = 50'000, .trickle_every = 5ms});
    std::string other(200'000, 'j');
    server_.serve_text("/other.json", other);
    // Both names share the stem 1.21.4. A temporary name that replaced the extension would be the
    // same for both, and the two downloads would write into one file.
    auto jar = dir_.path() / "1.21.4.jar";
    auto json = dir_.path() / "1.21.4.json";
    skerryclient_lib::http::Client second;
    std::optional<skerryclient_lib::Result<void>> a, b;
    {
        // The threads join at the end of this block, so both results are complete before they are
        // read below.
        std::jthread t1([&] { a = mc::ensure_download_url(client_, server_.url("/file.jar"), sha1_, body_.size(), jar); });
        std::jthread t2([&] {
            b = mc::ensure_download_url(second, server_.url("/other.json"), skerryclient_lib::digest::sha1_hex(other),
                                        other.size(), json);
        });
    }
    ASSERT_TRUE(a && *a);
    ASSERT_TRUE(b && *b);
    EXPECT_EQ(read_file(jar), body_);
    EXPECT_EQ(read_file(json), other);
    EXPECT_NE(mc::unique_part_path(jar), mc::unique_part_path(json));
    EXPECT_TRUE(mc::unique_part_path(jar).string().ends_with(".skerryclient.part"));
    // The part file lies in the same folder as its destination.
    EXPECT_EQ(mc::unique_part_path(jar).parent_path(), dir_.path());
}

}  // namespace

namespace {

// A host that ignores Range sends the whole file again after each pause; bytes already counted
// must not be counted again however many times that happens.
TEST_F(Download, RestartsFromAHostIgnoringRangeCountEachByteOnce) {
    // Answers 200 with the full body whatever range is asked for.
    server_.route("GET", "/whole.jar", [this](const skerry_test::RecordedRequest&) {
        return skerry_test::reply(200, body_, "application/java-archive");
    });
    server_.fault("/whole.jar", {.trickle_bytes = 10'000, .trickle_every = 10ms});
    auto dest = dir_.path() / "whole.jar";
    std::optional<skerryclient_lib::Result<void>> result;
    std::jthread worker([&] { result = mc::ensure_download_url(client_, server_.url("/whole.jar"), sha1_, body_.size(), dest); });
    // Pause late in the first body, then early in the second, so the second stop lies before the first.
    for (auto after : {150ms, 40ms}) {
        // Waits for a new request to arrive, so the delay is measured from the start of that body.
        // At 10,000 bytes every 10 ms the stops fall near 150,000 and then 40,000 bytes.
        const auto requests = server_.count("/whole.jar");
        while (server_.count("/whole.jar") == requests) std::this_thread::sleep_for(2ms);
        std::this_thread::sleep_for(after);
        tc::set_paused(true);
        std::this_thread::sleep_for(150ms);
        tc::set_paused(false);
    }
    worker.join();
    ASSERT_TRUE(result && *result) << (result && !*result ? result->error().message() : "");
    EXPECT_EQ(read_file(dest), body_);
    // The first request and one more after each of the two pauses.
    EXPECT_EQ(server_.count("/whole.jar"), 3u);
    // Adding up every byte received would give roughly 150,000 + 40,000 + 300,000; the status must
    // show only the 300,000 of the file.
    EXPECT_EQ(tc::status().downloaded, body_.size());
}

}  // namespace
