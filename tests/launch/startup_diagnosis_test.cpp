/*
 * Checks how a game log is reduced to one line that says why the start failed: a headline, joined
 * by ` | ` with a later `Caused by:` line if there is one. Recorded logs pin whole results, short
 * made-up logs isolate one rule at a time, and the last test bounds how much of a file is read. A
 * log without a headline and a file that does not exist both give no diagnosis.
 */
#include "launch/startup_diagnosis.hpp"

#include <gtest/gtest.h>

#include "support/scratch_dir.hpp"
#include "test_game.hpp"

using namespace skerryclient_lib;

namespace {

// SKERRY_FIXTURES_DIR has to be defined as a string when this is compiled.
std::filesystem::path real_log(const std::string& name) {
    return std::filesystem::path(SKERRY_FIXTURES_DIR) / "launch/game-logs" / name;
}

}  // namespace

TEST(StartupDiagnosis, RealLogs) {
    struct Case {
        const char* file;
        const char* diagnosis;  // nullptr: none
    };
    // Rows with ` | ` join headline and cause; in the second row the cause is the headline too and
    // appears once. The nullptr rows are logs of failed starts without a headline, where no answer
    // is preferred to a guess.
    const Case cases[] = {
        {"logs-mod_resolution.txt",
         "Exception in thread \"main\" java.lang.RuntimeException: Failed to resolve mods! | Caused by: "
         "net.fabricmc.loader.discovery.ModResolutionException: Errors were found!"},
        {"logs-fabric-version-0.12.txt",
         "Caused by: java.lang.ClassNotFoundException: "
         "org.spongepowered.asm.mixin.transformer.FabricMixinTransformerProxy"},
        {"logs-fabric_warnings2.txt",
         "net.fabricmc.loader.impl.FormattedException: Mod resolution encountered an incompatible mod set!"},
        {"logs-java_version_is_too_high.txt",
         "Exception in thread \"main\" java.lang.NullPointerException: Cannot read the array length because "
         "\"urls\" is null"},
        {"logs-unsatisfied_link_error.txt", "Exception in thread \"main\""},
        {"logs-crash-report.txt",
         "java.lang.RuntimeException: Could not execute entrypoint stage 'main' due to errors, provided by "
         "'modid'! | Caused by: java.lang.IllegalArgumentException: The driver does not appear to support "
         "OpenGL!"},
        {"crash-report-graphics_driver.txt", nullptr},
        {"logs-macos_failed_to_find_service_port_for_display.txt", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto d = launch::diagnose_startup_log(real_log(c.file));
        // A std::string must not be built from a null pointer, so the rows without a diagnosis are
        // compared separately.
        if (c.diagnosis)
            EXPECT_EQ(d, std::optional<std::string>(c.diagnosis));
        else
            EXPECT_EQ(d, std::nullopt);
    }
    // A headline that is itself the last "caused by:" line stands alone, cut to 360 characters.
    auto jade = launch::diagnose_startup_log(real_log("logs-jade_forest_optifine.txt"));
    ASSERT_TRUE(jade);
    EXPECT_TRUE(jade->starts_with(
        "Caused by: org.spongepowered.asm.mixin.injection.throwables.InjectionError: LVT in"));
    // 360 kept characters plus the three dots.
    EXPECT_EQ(jade->size(), 363u);
    EXPECT_TRUE(jade->ends_with("..."));
}

TEST(StartupDiagnosis, HeadlineAndCause) {
    skerry_test::ScratchDir dir;
    struct Case {
        const char* what;
        std::string log;
        std::optional<std::string> diagnosis;
    };
    // The first row also squeezes the run of spaces into one. In the second, both lines are
    // headlines and the later one wins. A `Caused by:` line alone is not enough for a diagnosis.
    // In the long row the prefix has 18 characters, so 342 of the 500 letters fit into 360. The
    // last row shows that the carriage return does not reach the result.
    const Case cases[] = {
        {"headline and later cause",
         "start\nMixin apply failed   for mod x\nCaused by: java.lang.IllegalStateException\n",
         "Mixin apply failed for mod x | Caused by: java.lang.IllegalStateException"},
        {"cause that is also a headline",
         "Mixin apply failed for mod x\nCaused by: java.lang.NoSuchFieldError: f\n",
         "Caused by: java.lang.NoSuchFieldError: f"},
        {"nothing matches", "all fine\nCaused by: nothing\n", std::nullopt},
        {"long line", "NoSuchMethodError " + std::string(500, 'a'),
         "NoSuchMethodError " + std::string(342, 'a') + "..."},
        {"CRLF lines", "x\r\nException in thread \"main\" boom\r\n", "Exception in thread \"main\" boom"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        skerry_test::write_file(dir / "log.txt", c.log);
        EXPECT_EQ(launch::diagnose_startup_log(dir / "log.txt"), c.diagnosis);
    }
    EXPECT_EQ(launch::diagnose_startup_log(dir / "missing.txt"), std::nullopt);
}

TEST(StartupDiagnosis, OnlyTheLastTwoMebibytesAreRead) {
    skerry_test::ScratchDir dir;
    // The filler alone is as long as the limit, so the headline before it lies outside the part
    // that is read. Were the whole file read, it would be found.
    std::string log =
        "NoClassDefFoundError: early\n" + std::string(launch::log_tail_bytes, 'x') + "\nplain end\n";
    skerry_test::write_file(dir / "big.log", log);
    EXPECT_EQ(launch::diagnose_startup_log(dir / "big.log"), std::nullopt);
    // The limit is an argument here: the last 10 bytes are exactly `plain end` and its line break.
    auto tail = launch::read_tail(dir / "big.log", 10);
    EXPECT_EQ(tail, log.substr(log.size() - 10));
}
