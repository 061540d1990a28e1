/*
 * Checks two helpers against exact strings: the one that joins a base address and a path into an
 * endpoint, and the one that cuts the tail of a log file for diagnostics. The joining tests pass
 * the base in directly, apart from one that installs an override and lets the code look the base
 * up. The log tests write raw bytes into a scratch folder and compare the text that comes back,
 * including at the edge of the byte window.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fakes/fake_server.hpp"
#include "services/control_plane.hpp"
#include "support/scratch_dir.hpp"

namespace commands = skerryclient_lib::commands;
namespace stdfs = std::filesystem;

namespace {

TEST(ApiEndpoint, JoinsPathsOntoTheBase) {
    struct Case {
        const char* base;
        const char* path;
        const char* want;
    };
    const Case cases[] = {
        {"https://cp.example/", "/api/exceptions", "https://cp.example/api/exceptions"},
        {"https://cp.example", "api/exceptions", "https://cp.example/api/exceptions"},
        {"  https://cp.example//  ", "///api/exceptions", "https://cp.example/api/exceptions"},
        {"https://cp.example/v2", "api/exceptions", "https://cp.example/v2/api/exceptions"},
        {"https://cp.example/v2///", "/api/exceptions", "https://cp.example/v2/api/exceptions"},
        {"http://127.0.0.1:8080/prefix", "api/v1/home?lang=en", "http://127.0.0.1:8080/prefix/api/v1/home?lang=en"},
        {"HTTPS://CP.Example", "api/playercount/heartbeat", "https://cp.example/api/playercount/heartbeat"},
    };
    for (const auto& c : cases) {
        auto got = commands::api_endpoint_on(c.base, c.path);
        // This has to be an ASSERT, because the next line dereferences the result.
        ASSERT_TRUE(got) << c.base << " " << c.path << ": " << got.error().chain();
        EXPECT_EQ(*got, c.want) << c.base << " " << c.path;
    }
}

TEST(ApiEndpoint, RefusesAMissingOrUnusableBase) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "SKERRYCLIENT_API_BASE_URL is not configured for this SkerryClient build"},
        {" \t\n ", "SKERRYCLIENT_API_BASE_URL is not configured for this SkerryClient build"},
        {"ftp://cp.example", "SKERRYCLIENT_API_BASE_URL must use HTTP(S)"},
        {"not a url", "SKERRYCLIENT_API_BASE_URL is invalid"},
        {"https://", "SKERRYCLIENT_API_BASE_URL is invalid"},
    };
    for (const auto& [base, message] : cases) {
        auto got = commands::api_endpoint_on(base, "api/exceptions");
        ASSERT_FALSE(got) << base;
        EXPECT_EQ(got.error().message(), message) << base;
    }
    auto invalid = commands::api_endpoint_on("not a url", "x");
    ASSERT_FALSE(invalid);
    EXPECT_NE(invalid.error().cause(), nullptr);  // the parser's own reason
}

TEST(ApiEndpoint, UsesTheConfiguredControlPlane) {
    // Two literals would also fit a map built from an iterator range; name the type.
    skerry_test::EndpointsOverride over(std::map<std::string, std::string>{{"controlPlane", "https://127.0.0.1:9/base/"}});
    // No base is passed here, so "/base/" can appear in the result only if the override was
    // consulted.
    auto got = commands::api_endpoint("api/v1/launcher/build/darwin-x86_64");
    ASSERT_TRUE(got) << got.error().chain();
    EXPECT_EQ(*got, "https://127.0.0.1:9/base/api/v1/launcher/build/darwin-x86_64");
}

class LogTail : public ::testing::Test {
protected:
    skerry_test::ScratchDir dir;
    // The file name is the same on each call and the new bytes replace the old, so rows of a loop
    // do not add up.
    stdfs::path write(const std::string& bytes) { return dir.write("launcher.log", bytes); }
};

// Both ends are included and the last line gets its ending too.
std::string numbered_lines(int from, int to, const char* ending) {
    std::string out;
    for (int i = from; i <= to; ++i) out += "line " + std::to_string(i) + ending;
    return out;
}

TEST_F(LogTail, KeepsTheLast300Lines) {
    EXPECT_EQ(commands::diagnostic_log_tail(write(numbered_lines(1, 1000, "\n"))), [] {
        // 1000 - 300 + 1 = 701 is the first line kept. The tail comes back without its final line
        // feed, hence the pop_back.
        std::string want = numbered_lines(701, 1000, "\n");
        want.pop_back();
        return want;
    }());
}

TEST_F(LogTail, LineEndingsAndEmptyLines) {
    // Just one final line feed is dropped, so "a\n\n" keeps its empty line as "a\n". A carriage
    // return goes only when a line feed follows it, and a byte that is not UTF-8 becomes U+FFFD.
    const std::pair<std::string, std::string> cases[] = {
        {"a\r\nb\r\n", "a\nb"},
        {"a\n\nb", "a\n\nb"},
        {"a\n\n", "a\n"},
        {"a\rb\n", "a\rb"},
        {"\n", ""},
        {"", ""},
        {"bad \xff byte\n", "bad \xEF\xBF\xBD byte"},
    };
    for (const auto& [bytes, want] : cases) EXPECT_EQ(commands::diagnostic_log_tail(write(bytes)), want) << bytes;
}

TEST_F(LogTail, AWindowStartingInsideALineDropsThatPiece) {
    const std::size_t window = 128 * 1024;
    // Exactly the window: read whole, first line kept.
    std::string exact = "first\n" + std::string(window - 6 - 5, 'x') + "\nlast";
    // 6 bytes of "first\n", 131061 of 'x' and 5 of "\nlast" make 131072; one byte off and this
    // would test the other case.
    ASSERT_EQ(exact.size(), window);
    auto whole = commands::diagnostic_log_tail(write(exact));
    EXPECT_TRUE(whole.starts_with("first\n")) << whole.substr(0, 20);
    EXPECT_TRUE(whole.ends_with("\nlast"));

    // One byte more: the window starts inside the first line, which goes.
    auto cut = commands::diagnostic_log_tail(write("0" + exact));
    EXPECT_EQ(cut, std::string(window - 6 - 5, 'x') + "\nlast");

    // A window without any line feed gives nothing.
    EXPECT_EQ(commands::diagnostic_log_tail(write(std::string(window + 10, 'y'))), "");
}

// Both cases look like an empty log to the caller, which gets no error to handle.
TEST_F(LogTail, AMissingOrUnreadableFileGivesNothing) {
    EXPECT_EQ(commands::diagnostic_log_tail(dir / "absent.log"), "");
    EXPECT_EQ(commands::diagnostic_log_tail(dir.path()), "");  // a folder cannot be read as a file
}

}  // namespace
