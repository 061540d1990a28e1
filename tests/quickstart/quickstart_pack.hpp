#pragma once
// A small quick-start pack served by the Modrinth fake: every mod a Fabric jar of its slug, padded
// so that downloads report progress, and the mods but the Fabric API requiring the Fabric API.
#include <random>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "fakes/modrinth_fake.hpp"

namespace quickstart_test {

using skerryclient_lib::Json;

inline std::string padded_fabric_jar(const std::string& id, std::size_t padding) {
    std::mt19937 rng(static_cast<unsigned>(std::hash<std::string>{}(id)));
    std::string pad(padding, '\0');
    for (auto& c : pad) c = static_cast<char>(rng());
    const Json meta = {{"schemaVersion", 1}, {"id", id}, {"version", "1.0.0"}, {"name", id}};
    return skerry_test::make_zip({{"fabric.mod.json", meta.dump()}, {"pad.bin", pad}});
}

struct ServedMod {
    std::string slug;
    std::string filename;
    std::string bytes;
};

// Lists the project with one release for the game version and loader; `requires_api` adds the
// Fabric API as a required dependency.
inline ServedMod serve_mod(skerry_test::ModrinthFake& fake, const std::string& slug, std::size_t padding,
                           bool requires_api, const std::string& minecraft = "1.21.4",
                           const std::string& loader = "fabric") {
    const std::string pid = slug == "fabric-api" ? "P7dR8mSH" : "P-" + slug;
    fake.add_project(skerry_test::modrinth_project(pid, slug, slug + " title"));
    Json deps = Json::array();
    if (requires_api)
        deps.push_back(
            Json{{"dependency_type", "required"}, {"project_id", "P7dR8mSH"}, {"version_id", nullptr}});
    ServedMod served{slug, slug + "-1.0.0.jar", padded_fabric_jar(slug, padding)};
    fake.add_version(
        skerry_test::modrinth_version("v-" + slug, pid, "1.0.0", served.filename, minecraft, loader, deps),
        served.bytes);
    return served;
}

inline Json pack_of(const Json& mods) {
    return Json{{"id", "api-pack"},
                {"revision", 3},
                {"minecraftVersion", "1.21.4"},
                {"loader", "fabric"},
                {"settings", {{"enableVsync", false}, {"maxFps", 144}}},
                {"mods", mods}};
}

}  // namespace quickstart_test
