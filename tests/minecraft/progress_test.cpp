/*
 * Checks the payloads that install and repair progress send to an event sink. Each test points a
 * progress struct at a Recorder and emits through it repeatedly; the struct carries the state
 * between calls, so a percentage depends on the calls before it. The Recorder is declared first
 * because the struct keeps a plain pointer to it.
 */
#include <gtest/gtest.h>

#include "base/events.hpp"
#include "minecraft/install.hpp"
#include "minecraft/repair.hpp"

namespace mc = skerryclient_lib::minecraft;
using skerryclient_lib::Json;

namespace {

struct Recorder : skerryclient_lib::EventSink {
    std::vector<Json> payloads;
    // The event name is checked here, so it holds for each payload in these tests.
    void emit(const std::string& event, const Json& payload) override {
        EXPECT_EQ(event, "download-progress");
        payloads.push_back(payload);
    }
};

TEST(InstallProgress, StagesAndPercentages) {
    Recorder r;
    mc::InstallProgress p{&r, "1.21.1"};
    for (const char* m : {"Checking Minecraft client", "Verifying x", "Preparing y", "Downloading game assets", "COMPLETE"})
        mc::emit_install_progress(p, m);
    ASSERT_EQ(r.payloads.size(), 5u);
    // Steps start at 10 and add 8, and the wording picks the stage. A fifth ordinary step would be
    // 42, but the completion message jumps to 98 whatever its case.
    const std::vector<std::pair<std::string, int>> expected = {
        {"verifying", 10}, {"verifying", 18}, {"installing", 26}, {"downloading", 34}, {"finalizing", 98}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(r.payloads[i].at("stage"), expected[i].first) << i;
        EXPECT_EQ(r.payloads[i].at("percentage"), expected[i].second) << i;
        EXPECT_EQ(r.payloads[i].at("versionId"), "1.21.1");
    }
    EXPECT_EQ(r.payloads[4].at("message"), "COMPLETE");  // sent as written
    EXPECT_EQ(r.payloads[0].dump(), R"({"message":"Checking Minecraft client","percentage":10,"stage":"verifying","versionId":"1.21.1"})");
}

TEST(InstallProgress, CapsAt96) {
    Recorder r;
    mc::InstallProgress p{&r, "x"};
    for (int i = 0; i < 12; ++i) mc::emit_install_progress(p, "step");
    // The eleventh step is 10 + 10 * 8 = 90; the twelfth would be 98 and is held at 96, below the
    // completion value.
    EXPECT_EQ(r.payloads[10].at("percentage"), 90);
    EXPECT_EQ(r.payloads[11].at("percentage"), 96);
    mc::emit_install_progress(p, "step");
    EXPECT_EQ(r.payloads.back().at("percentage"), 96);
}

TEST(RepairProgress, RisesByTenToNinetyFiveThenCompleteIsHundred) {
    Recorder r;
    mc::RepairProgress p{&r, "x"};
    for (int i = 0; i < 10; ++i) mc::emit_repair_progress(p, "Checking libraries");
    // Repair starts at 15 and adds 10: the ninth call gives 95, and the tenth stays there instead
    // of reaching 105.
    EXPECT_EQ(r.payloads[0].at("percentage"), 15);
    EXPECT_EQ(r.payloads[8].at("percentage"), 95);
    EXPECT_EQ(r.payloads[9].at("percentage"), 95);
    mc::emit_repair_progress(p, "Complete");  // only the exact text counts
    EXPECT_EQ(r.payloads.back().at("percentage"), 95);
    mc::emit_repair_progress(p, "complete");
    EXPECT_EQ(r.payloads.back().at("percentage"), 100);
    for (const auto& payload : r.payloads) EXPECT_EQ(payload.at("stage"), "repairing");
}

}  // namespace
