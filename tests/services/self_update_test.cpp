/*
 * Checks the parts of the self-update that decide whether to go ahead, without a network or a
 * second process: reading the manifest, naming the archive, finding the installed bundle and
 * inspecting the archive's entries. Most of these tests are tables that start from a good input
 * and change one thing, so a refusal can be traced to that change. The remaining tests cover the
 * diagnostic report: its members, its defaults and the removal of sign-in secrets from log text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "services/diagnostic_report.hpp"
#include "services/self_update.hpp"
#include "support/scratch_dir.hpp"
#include "tar_gz.hpp"

namespace commands = skerryclient_lib::commands;
namespace stdfs = std::filesystem;
using skerry_test::TarItem;
using skerryclient_lib::Json;
using Type = skerry_test::TarItem::Type;

namespace {

// Has the right length and is already in lower case, so it also serves as the expected form after
// clean-up.
const std::string kDigest = std::string(64, 'a');

TEST(UpdateOffer, ManifestChecksAndTheirTexts) {
    struct Case {
        const char* name;
        Json manifest;
        const char* error;  // nullptr: accepted
    };
    const Json good = {{"available", true}, {"buildId", "0123abc"}, {"url", "https://cdn.example/a.tar.gz"},
                       {"sha256", kDigest}};
    // Copies the good manifest and changes one member, so a refused row can only be refused for
    // that member.
    auto with = [&](const char* key, Json value) {
        Json m = good;
        m[key] = std::move(value);
        return m;
    };
    const char* no_build = "No newer SkerryClient build is available";
    const char* invalid = "The launcher update manifest is invalid";
    // "available" must be the boolean true; the text "true" counts as no build. An address that
    // does not parse has its own message, while one that parses but is not https makes the
    // manifest invalid. The build id becomes part of file names, which is why slashes, "..",
    // blanks and quotes are refused.
    const Case cases[] = {
        {"good", good, nullptr},
        {"not available", with("available", false), no_build},
        {"available as text", with("available", "true"), no_build},
        {"not an object", Json::array({good}), no_build},
        {"upper-case digest with blanks", with("sha256", "  " + std::string(64, 'A') + "\n"), nullptr},
        {"63 digits", with("sha256", std::string(63, 'a')), invalid},
        {"65 digits", with("sha256", std::string(65, 'a')), invalid},
        {"letter beyond f", with("sha256", std::string(63, 'a') + "g"), invalid},
        {"digest not a string", with("sha256", 5), invalid},
        {"http archive", with("url", "http://cdn.example/a.tar.gz"), invalid},
        {"url that does not parse", with("url", "not a url"), "The launcher update URL is invalid"},
        {"empty build id", with("buildId", ""), invalid},
        {"build id with a slash", with("buildId", "a/b"), invalid},
        {"build id climbing", with("buildId", ".."), invalid},
        {"build id ending in .app", with("buildId", "evil.app"), invalid},
        {"build id with a quote", with("buildId", "a'b"), invalid},
        {"build id with a space", with("buildId", "a b"), invalid},
        {"build id of 129 characters", with("buildId", std::string(129, 'a')), invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = commands::read_update_offer(c.manifest);
        if (!c.error) {
            ASSERT_TRUE(got) << got.error().message();
            EXPECT_EQ(got->sha256.size(), 64u);
            // Both accepted rows end up here: the digest with blanks and capitals is trimmed and
            // put in lower case before it is stored.
            EXPECT_EQ(got->sha256, std::string(64, 'a'));
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error().message(), c.error);
        }
    }
}

// A shorter id is used whole. Two builds whose ids share their first sixteen characters get the
// same archive name.
TEST(UpdateOffer, ArchiveNameTakesTheFirstSixteenCharacters) {
    EXPECT_EQ(commands::launcher_update_file("0123456789abcdef0123"), "SkerryClient-update-0123456789abcdef.app.tar.gz");
    EXPECT_EQ(commands::launcher_update_file("abc"), "SkerryClient-update-abc.app.tar.gz");
}

TEST(UpdateBundle, FindsTheNearestAppFolderAndProbesItsParent) {
    skerry_test::ScratchDir dir;
    const auto exe = dir / "Apps/My Launcher.app/Contents/MacOS/skerryclient";
    // Only the folder is made, not the program file, so the bundle is found from the path alone.
    stdfs::create_directories(exe.parent_path());
    auto got = commands::macos_update_bundle(exe);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, dir / "Apps/My Launcher.app");
    // The probe is gone again.
    EXPECT_EQ(std::distance(stdfs::directory_iterator(dir / "Apps"), stdfs::directory_iterator()), 1);

    struct Case {
        stdfs::path exe;
        const char* error;
    };
    // A folder called just ".app" has no name before the extension and does not count as a bundle.
    // In the last row the bundle's parent does not exist, so the probe cannot be written and the
    // user is told to move the app.
    const Case cases[] = {
        {dir / "bin/skerryclient", "SkerryClient is not running from an .app bundle"},
        {dir / ".app/Contents/MacOS/skerryclient", "SkerryClient is not running from an .app bundle"},
        {"/nonexistent-folder/SkerryClient.app/Contents/MacOS/skerryclient",
         "Move SkerryClient into your Applications folder (not the disk image or a read-only folder), then update "
         "again."},
    };
    for (const auto& c : cases) {
        auto refused = commands::macos_update_bundle(c.exe);
        ASSERT_FALSE(refused) << c.exe;
        EXPECT_EQ(refused.error().message(), c.error);
    }
    const auto moved = dir / "private/var/folders/AppTranslocation/X/SkerryClient.app/Contents/MacOS/skerryclient";
    // The folder exists and can be written to, so the probe would succeed. The refusal has to come
    // from the AppTranslocation part of the path.
    stdfs::create_directories(moved.parent_path());
    auto translocated = commands::macos_update_bundle(moved);
    ASSERT_FALSE(translocated);
    EXPECT_EQ(translocated.error().message(),
              "macOS is running SkerryClient from a temporary location. Move SkerryClient into Applications, open it "
              "from there, then update again.");
}

TEST(UpdateArchive, OnlyAConfinedBundleIsAccepted) {
    skerry_test::ScratchDir dir;
    auto bundle = skerry_test::bundle_items("SkerryClient.app", "2", "/dev/null");
    struct Case {
        const char* name;
        std::vector<TarItem> extra;
        bool drop_bundle;
        bool ok;
    };
    // Extra entries follow a complete bundle unless drop_bundle is set. Links are judged by where
    // they lead: from SkerryClient.app/Contents, "../../../etc" passes the bundle, then the
    // archive's top, and ends outside, while "MacOS" stays within. A bundle inside another folder
    // does not count as one at the top.
    const Case cases[] = {
        {"plain bundle", {}, false, true},
        {"relative link inside", {{Type::symlink, "SkerryClient.app/Contents/Current", "MacOS"}}, false, true},
        {"link climbing out", {{Type::symlink, "SkerryClient.app/Contents/up", "../../../etc"}}, false, false},
        {"absolute link", {{Type::symlink, "SkerryClient.app/x", "/etc/passwd"}}, false, false},
        {"dot-dot name", {{Type::file, "SkerryClient.app/../../escape", "x"}}, false, false},
        {"absolute name", {{Type::file, "/tmp/escape", "x"}}, false, false},
        {"hard link out", {{Type::hardlink, "SkerryClient.app/h", "../../etc/passwd"}}, false, false},
        {"fifo", {{Type::fifo, "SkerryClient.app/pipe", ""}}, false, false},
        {"no bundle at the top", {{Type::file, "readme.txt", "x"}}, true, false},
        {"bundle only nested", {{Type::dir, "folder/", ""}, {Type::dir, "folder/Nested.app/", ""}}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, so the entries added for one row do not reach the next.
        std::vector<TarItem> items = c.drop_bundle ? std::vector<TarItem>{} : bundle;
        items.insert(items.end(), c.extra.begin(), c.extra.end());
        const auto file = dir / (std::string(c.name) + ".tar.gz");
        skerry_test::write_tar_gz(file, items);
        auto got = commands::check_update_archive(file);
        EXPECT_EQ(bool(got), c.ok) << (got ? "" : got.error().chain());
        // The EXPECT above does not stop the test, so the error is read only when there is one.
        if (!c.ok && !got) {
            EXPECT_EQ(got.error().message(), "The launcher update archive is invalid");
        }
    }
    // The length is given because the fourth byte is zero; built from the bare literal, the string
    // would end after three bytes. The header looks like gzip but what follows is no valid stream.
    const auto corrupt = dir.write("corrupt.tar.gz", std::string("\x1f\x8b\x08\x00garbage-after-the-gzip-header", 33));
    EXPECT_FALSE(commands::check_update_archive(corrupt));
    skerry_test::write_tar_gz(dir / "good.tar.gz", bundle);
    auto bytes = skerry_test::read_file(dir / "good.tar.gz");
    // The first half is a genuine gzip stream with readable entries at its start, so the check
    // must read on to the end to notice the loss.
    const auto cut = dir.write("cut.tar.gz", bytes.substr(0, bytes.size() / 2));
    EXPECT_FALSE(commands::check_update_archive(cut));
}

TEST(DiagnosticReport, CarriesItsFixedTextsAndWhatTheStateHeld) {
    commands::DiagnosticInputs in;
    in.id = "11111111-2222-4333-8444-555555555555";
    in.cpu = "Intel";
    in.gpu = "Radeon";
    in.total_memory_gb = 16;
    in.occurred_at = "2026-12-31T05:00:00+00:00";
    // Present but empty, which is kept as "" in the report. Only a missing locale turns into
    // "unknown", as the second report shows.
    in.locale = std::string("");
    Json report = commands::diagnostic_report(in);
    EXPECT_EQ(report["message"], "[TEST_CLIENT_LOGIC] Manual diagnostic report from Settings");
    EXPECT_EQ(report["locale"], "");
    // The inputs for these three were never set. They appear as null and are not left out, so the
    // report has the same members each time.
    EXPECT_TRUE(report["profileId"].is_null());
    EXPECT_TRUE(report["modLoader"].is_null());
    EXPECT_TRUE(report["sessionId"].is_null());
    EXPECT_EQ(report["logTail"], "");
    EXPECT_EQ(report["hardware"], (Json{{"cpu", "Intel"}, {"gpu", "Radeon"}, {"ramGb", 16.0}}));
    EXPECT_EQ(report["appVersion"], "1.3.14");
    EXPECT_EQ(report["os"], "macos");
    EXPECT_EQ(report["osVersion"], "macos");
    EXPECT_EQ(report["test"], true);
    // Pins the number of members, so adding or dropping one has to be a deliberate change here
    // too.
    EXPECT_EQ(report.size(), 18u);
    in.locale.reset();
    // JSON has no way to write NaN, so an unusable memory size has to come out as null.
    in.total_memory_gb = std::numeric_limits<double>::quiet_NaN();
    report = commands::diagnostic_report(in);
    EXPECT_EQ(report["locale"], "unknown");
    EXPECT_TRUE(report["hardware"]["ramGb"].is_null());
}

// Covers two shapes of secret: the word after a command-line option and the value of an
// environment assignment.
TEST(DiagnosticReport, SignInSecretsNeverLeaveInTheLogTail) {
    const std::string log =
        "[main] Launching: java -cp x net.minecraft.Main --username Steve --accessToken eyJhbGciOi.secret --uuid u\n"
        "env SKERRYCLIENT_CACHE_KEY=c2VjcmV0 SKERRYCLIENT_ACCOUNT_BRIDGE=127.0.0.1:5555,tok3n\n";
    const std::string out = commands::redact_secrets(log);
    EXPECT_EQ(out.find("eyJhbGciOi"), std::string::npos);
    EXPECT_EQ(out.find("c2VjcmV0"), std::string::npos);
    EXPECT_EQ(out.find("tok3n"), std::string::npos);
    // Only the token is replaced. The option before it and the arguments after it stay, so the
    // launch line can still be read.
    EXPECT_NE(out.find("--accessToken [redacted] --uuid u"), std::string::npos);
    EXPECT_NE(out.find("--username Steve"), std::string::npos);
}

}  // namespace
