// The built-in presets, their resolution for a loader, the support table and the pins.
#include <gtest/gtest.h>

#include "mods/preset_catalog.hpp"
#include "mods/preset_pins.hpp"

namespace {

using skerryclient_lib::Json;
namespace mods = skerryclient_lib::mods;

// Pins down the built-in tables that the preset code works from: the preset descriptors, how an id
// and a loader resolve to one preset, the per-mod support table and the fixed release numbers. The
// checks are pure lookups with no launcher home or network. Many expected values are exact counts,
// orders or strings, so a deliberate change to a table has to be made here too.
TEST(PresetCatalog, DescriptorsInCatalogueOrder) {
    const Json catalog = mods::preset_catalog();
    ASSERT_EQ(catalog.size(), 5u);
    std::vector<std::string> ids;
    for (const auto& d : catalog) ids.push_back(d["id"]);
    EXPECT_EQ(ids, (std::vector<std::string>{"performance", "performance-plus", "visual", "fabric-base",
                                             "neo-performance"}));
    // Comparing the dump fixes the complete set of keys as well as the values, so an added or
    // renamed field shows up here.
    EXPECT_EQ(
        catalog[3].dump(),
        R"({"description":"Fabric API and Mod Menu for a clean custom setup.","id":"fabric-base","install_hud":false,)"
        R"("loader":"fabric","mod_slugs":["fabric-api","modmenu"],"name":"Fabric Base","required_mod_slugs":["fabric-api"]})");
    EXPECT_EQ(catalog[1]["mod_slugs"].size(), 13u);
    // Six of the 13 mods are required. The other seven are optional, and an install may skip them.
    EXPECT_EQ(catalog[1]["required_mod_slugs"],
              (Json{"fabric-api", "modmenu", "sodium", "lithium", "simple-voice-chat", "cloth-config"}));
    EXPECT_EQ(catalog[2]["required_mod_slugs"], (Json{"fabric-api", "sodium", "iris", "simple-voice-chat"}));
    EXPECT_EQ(catalog[4]["loader"], "neoforge");
    EXPECT_EQ(catalog[0]["install_hud"], true);
}

TEST(PresetCatalog, ResolutionTable) {
    struct Case {
        const char* id;
        const char* loader;
        std::string want;  // resolved id and mod count, or the error
    };
    // Loader names match in any case, as "FABRIC" and "NeoForge" show, while preset ids are
    // case-sensitive. An empty id with NeoForge picks that loader's preset. "default" with forge
    // first becomes performance and then fails on the loader, which is why the message names
    // performance.
    const Case cases[] = {
        {"performance", "FABRIC", "performance/8"},
        {"Performance", "fabric", "Unknown mod preset: Performance"},
        {"", "NeoForge", "neo-performance/6"},
        {"default", "fabric", "performance/8"},
        {"default", "forge", "performance requires the fabric loader"},
        {"none", "forge", "none/0"},
        {"neo-performance", "fabric", "neo-performance requires the neoforge loader"},
        {"visual", "neoforge", "visual requires the fabric loader"},
        {"turbo", "fabric", "Unknown mod preset: turbo"},
    };
    for (const auto& c : cases) {
        auto r = mods::resolve_preset(c.id, c.loader);
        // Success and failure are folded into one string, for example "performance/8" for eight
        // mods, so that one column of the table can hold both outcomes.
        const std::string got = r ? r->id + "/" + std::to_string(r->mods.size()) : r.error().message();
        EXPECT_EQ(got, c.want) << c.id << " " << c.loader;
    }
    // "none" reports its own loader value, not the forge that was asked for.
    EXPECT_EQ(mods::resolve_preset("none", "forge")->loader, "none");
}

TEST(PresetCatalog, SupportTable) {
    const Json table = mods::mod_compatibility();
    ASSERT_EQ(table.size(), 15u);
    // The keys are sorted, so the first and last ones mark the ends of the table.
    EXPECT_EQ(table.begin().key(), "cloth-config");
    EXPECT_EQ((--table.end()).key(), "sodium");
    for (const auto& [slug, entry] : table.items()) {
        EXPECT_EQ(entry["supported_versions"].size(), 23u) << slug;
        EXPECT_EQ(entry["supported_versions"][0], "1.14.4");
        // Index 22 is the last of the 23 entries, so this and the line above fix both ends of the
        // version list.
        EXPECT_EQ(entry["supported_versions"][22], "26.4");
        EXPECT_EQ(entry["slug"], slug);
    }
    EXPECT_EQ(table["sodium"]["loaders"], (Json{"fabric", "neoforge"}));
    EXPECT_EQ(table["modernfix"]["loaders"], (Json{"fabric", "neoforge"}));
    EXPECT_EQ(table["lithium"]["loaders"], (Json{"fabric"}));
    std::vector<std::string> required;
    for (const auto& [slug, entry] : table.items())
        if (entry["required"] == true) required.push_back(slug);
    EXPECT_EQ(required, (std::vector<std::string>{"cloth-config", "fabric-api", "lithium",
                                                  "simple-voice-chat", "sodium"}));
    // The visual preset requires iris and performance-plus requires modmenu, yet both are false
    // here. This flag is therefore not the union of the presets' required lists and cannot stand
    // in for them.
    EXPECT_EQ(table["iris"]["required"], false);
    EXPECT_EQ(table["modmenu"]["required"], false);
    EXPECT_EQ(table["iris"]["name"], "Iris Shaders");
}

TEST(PresetPins, Table) {
    using mods::pinned_preset_version;
    // Minecraft 1.21 gets a release labelled for 1.21.1, and the loader matches in any case. The
    // next two lines show that quilt and neoforge get no pin from the same row.
    EXPECT_EQ(pinned_preset_version("performance-plus", "1.21", "FABRIC", "sodium"),
              "mc1.21.1-0.6.13-fabric");
    EXPECT_EQ(pinned_preset_version("performance-plus", "1.21", "quilt", "sodium"), std::nullopt);
    EXPECT_EQ(pinned_preset_version("performance-plus", "1.21", "neoforge", "sodium"), std::nullopt);
    // Pins are kept per game version: the Fabric API has none on 1.21.1 but has one on 1.21.4.
    EXPECT_EQ(pinned_preset_version("performance-plus", "1.21.1", "fabric", "fabric-api"), std::nullopt);
    EXPECT_EQ(pinned_preset_version("performance-plus", "1.21.4", "fabric", "fabric-api"), "0.119.4+1.21.4");
    EXPECT_EQ(pinned_preset_version("performance-plus", "1.21.11", "fabric", "moreculling"), "1.6.2");
    // A pin in one preset or version says nothing about its neighbours. Visual has none for
    // entityculling on 1.21.11 but does have one on 26.2.
    EXPECT_EQ(pinned_preset_version("visual", "1.21.11", "fabric", "entityculling"), std::nullopt);
    EXPECT_EQ(pinned_preset_version("visual", "1.21.11", "fabric", "iris"), "1.10.7+1.21.11-fabric");
    EXPECT_EQ(pinned_preset_version("visual", "26.2", "fabric", "entityculling"), "1.10.5");
    EXPECT_EQ(pinned_preset_version("performance", "1.21.11", "fabric", "sodium"), std::nullopt);
    // The preset "none" can still yield a pin, so a caller must not take that id to mean unpinned.
    EXPECT_EQ(pinned_preset_version("none", "26.2", "Fabric", "ferrite-core"), "9.0.0-fabric");
    EXPECT_EQ(pinned_preset_version("", "26.2", "fabric", "modmenu"), std::nullopt);
}

}  // namespace
