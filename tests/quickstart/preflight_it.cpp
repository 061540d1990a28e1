// The optimisation-pack preflight and the list of offered built-in packs, against the Modrinth and
// Fabric metadata fakes.
#include <gtest/gtest.h>

#include "config/endpoints.hpp"
#include "loaders/loader_services.hpp"
#include "mods/mods_catalog_fake.hpp"
#include "mods/preset_install.hpp"
#include "mods/quickstart.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace mods = skerryclient_lib::mods;
using skerryclient_lib::Json;

// Points every known role at the empty server first and then lets the entries of fakes overwrite
// their keys. The order matters: with the loops swapped, the fakes' addresses would be lost again.
// A role that no fake covers stays on the test's own server.
std::map<std::string, std::string> all_roles(skerry_test::FakeServer& nowhere,
                                             std::map<std::string, std::string> fakes) {
    std::map<std::string, std::string> out;
    for (const auto& role : skerryclient_lib::endpoints::roles()) out[role.key] = nowhere.base_url();
    for (auto& [k, v] : fakes) out[k] = v;
    return out;
}

class Preflight : public ::testing::Test {
  protected:
    // Minecraft 1.21.4 gets one Fabric loader and 1.21.1 an empty list, so a pack can fail on its
    // loader as well as on its mods.
    void SetUp() override {
        meta.server().serve_json(skerry_test::loaders::fabric_list_path("1.21.4"),
                                 skerry_test::loaders::fabric_loader_list("1.21.4", 1));
        meta.server().serve_json(skerry_test::loaders::fabric_list_path("1.21.1"), Json::array());
    }
    skerry_test::ModrinthFake modrinth;
    skerry_test::FakeServer nowhere;
    // Built from the base addresses of the two servers above, so it has to be declared after them.
    skerry_test::loaders::LoaderServices meta{nullptr, all_roles(nowhere, modrinth.roles())};
};

TEST_F(Preflight, OnlyPacksWhoseModsAllResolveAreOffered) {
    // Builds exist for 1.21.4 alone. Of the seven built-in packs one can resolve, which leaves the
    // 6 skip lines counted below.
    mods_test::fill_preset_mods(modrinth, {.preset = "performance-plus", .minecraft = "1.21.4"});
    testing::internal::CaptureStderr();
    auto packs = mods::validated_quick_start_packs();
    // Ends the capture started above. It is read before the assertions, so a failing one cannot
    // leave stderr redirected.
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(packs) << packs.error().chain();
    ASSERT_EQ(packs->size(), 1u) << packs->dump();
    EXPECT_EQ((*packs)[0]["id"], "fabric-1.21.4-performance");
    EXPECT_EQ((*packs)[0]["validated"], true);
    // Every other pack is dropped with one line; 1.21.1 has an empty loader list.
    std::size_t lines = 0;
    // Stepping one past each match keeps find from returning the same line for ever.
    for (std::size_t at = 0;
         (at = err.find("[SkerryClient] Quick Start pack skipped: ", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, 6u) << err;
    EXPECT_NE(
        err.find(
            "[SkerryClient] Quick Start pack skipped: No fabric loader is available for Minecraft 1.21.1"),
        std::string::npos)
        << err;
}

TEST_F(Preflight, AnOptionalPresetModWithoutABuildIsLoggedAndAMalformedPackRefused) {
    // The preset treats ferrite-core as optional, so its missing build costs a log line and the
    // preflight still succeeds.
    mods_test::fill_preset_mods(
        modrinth, {.preset = "performance-plus", .minecraft = "1.21.4", .without_builds = {"ferrite-core"}});
    auto client = mods::modrinth_client();
    ASSERT_TRUE(client);
    const auto pack = mods::lookup_builtin_quick_start_pack("1.21.4", "fabric", std::nullopt);
    ASSERT_TRUE(pack);
    testing::internal::CaptureStderr();
    auto checked = mods::optimization_pack_preflight(*client, *pack);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(checked) << checked.error().chain();
    EXPECT_NE(err.find("[SkerryClient] Optional optimization mod skipped during preflight: "),
              std::string::npos);
    EXPECT_NE(err.find("FerriteCore: ferrite-core has no fabric build for Minecraft 1.21.4"),
              std::string::npos)
        << err;

    for (const auto& [key, message] : std::vector<std::pair<std::string, std::string>>{
             {"minecraftVersion", "Optimization pack is missing minecraftVersion"},
             {"loader", "Optimization pack is missing loader"},
             {"presetId", "Optimization pack is missing presetId"}}) {
        // A fresh copy on each pass leaves exactly one key wrong. The number 5 in place of a
        // string is reported as a missing value.
        Json broken = *pack;
        broken[key] = 5;
        auto refused = mods::optimization_pack_preflight(*client, broken);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), message);
    }
}

TEST_F(Preflight, APresetInstallForABuiltInPackIsVettedByThePreflight) {
    // Unlike ferrite-core above, lithium without a build makes the whole install fail.
    mods_test::fill_preset_mods(
        modrinth, {.preset = "performance-plus", .minecraft = "1.21.4", .without_builds = {"lithium"}});
    // install_preset reaches the preflight through these hooks, so they are registered before it
    // is called.
    mods::register_quick_start_hooks();
    skerry_test::ScratchDir home;
    auto paths = skerryclient_lib::paths::AppPaths::for_root(home.path() / "root");
    ASSERT_TRUE(paths.ensure());
    testing::internal::CaptureStderr();
    auto installed = mods::install_preset(paths, "p1", "performance-plus", "1.21.4", "fabric");
    // The captured text is not needed, but the capture must still be ended.
    testing::internal::GetCapturedStderr();
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message(), "lithium has no fabric build for Minecraft 1.21.4");
    // Refused before anything was fetched.
    EXPECT_EQ(modrinth.cdn.requests().size(), 0u);
}

}  // namespace
