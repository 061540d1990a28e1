#pragma once
// Fills a Modrinth fake with every preset mod for one game version: each a Fabric jar of its
// slug, each but the Fabric API requiring the Fabric API, pinned releases numbered as the pins ask
// (after a later release where one is asked for).
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fakes/modrinth_fake.hpp"
#include "mods/preset_pins.hpp"

namespace mods_test {

inline const std::set<std::string>& preset_slugs() {
    static const std::set<std::string> slugs{
        "fabric-api",   "modmenu",         "sodium",        "lithium",     "simple-voice-chat",
        "ferrite-core", "immediatelyfast", "entityculling", "moreculling", "cloth-config",
        "modernfix",    "krypton",         "dynamic-fps",   "iris",        "lambdynamiclights"};
    return slugs;
}

inline std::string project_id_of(const std::string& slug) {
    return slug == "fabric-api" ? "P7dR8mSH" : "P-" + slug;
}

struct CatalogOptions {
    std::string preset = "performance-plus";
    std::string minecraft = "1.21.1";
    std::set<std::string> without_builds{};                  // projects listed with no build for the version
    std::map<std::string, skerryclient_lib::Json> breaks{};  // slug -> its "breaks" object
    // slug -> a later release number, listed first, so the release rule picks it over the pin
    std::map<std::string, std::string> newest{};
};

inline void fill_preset_mods(skerry_test::ModrinthFake& fake, const CatalogOptions& options) {
    using skerryclient_lib::Json;
    for (const auto& slug : preset_slugs()) {
        const std::string pid = project_id_of(slug);
        fake.add_project(skerry_test::modrinth_project(pid, slug, slug + " title"));
        if (options.without_builds.contains(slug)) continue;
        // The release for the chosen preset first, then the pinned releases other presets ask for.
        std::vector<std::string> numbers{
            skerryclient_lib::mods::pinned_preset_version(options.preset, options.minecraft, "fabric", slug)
                .value_or("1.0.0")};
        for (const char* other : {"performance", "performance-plus", "visual"})
            if (auto pin =
                    skerryclient_lib::mods::pinned_preset_version(other, options.minecraft, "fabric", slug))
                if (std::find(numbers.begin(), numbers.end(), *pin) == numbers.end()) numbers.push_back(*pin);
        if (options.newest.contains(slug)) numbers.insert(numbers.begin(), options.newest.at(slug));
        Json deps = Json::array();
        if (slug != "fabric-api")
            deps.push_back(
                Json{{"dependency_type", "required"}, {"project_id", "P7dR8mSH"}, {"version_id", nullptr}});
        const Json breaks = options.breaks.contains(slug) ? options.breaks.at(slug) : Json(nullptr);
        for (std::size_t k = 0; k < numbers.size(); ++k) {
            const std::string id = "v-" + slug + "-" + options.minecraft + (k ? "-" + std::to_string(k) : "");
            fake.add_version(
                skerry_test::modrinth_version(id, pid, numbers[k], slug + "-" + numbers[k] + ".jar",
                                              options.minecraft, "fabric", deps),
                skerry_test::fabric_jar(slug, "1.0.0", nullptr, breaks));
        }
    }
}

}  // namespace mods_test
