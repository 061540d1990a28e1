// Every road that puts a mod jar or a content file into a profile against the Modrinth fake, with
// a file already at its name: the player's or a pack's with other bytes stays and the install says
// so, the same bytes are shared; and removals while an install is at work leave its answer, its
// records and the disk in agreement.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>
#include <tuple>

#include "content/install.hpp"
#include "core/storage.hpp"
#include "mods/managed_record.hpp"
#include "mods/managed_validity.hpp"
#include "mods/mod_folder.hpp"
#include "mods/mod_install.hpp"
#include "mods/preset_install.hpp"
#include "mods/quickstart.hpp"
#include "mods_catalog_fake.hpp"
#include "mods_fixture.hpp"

namespace {

using namespace mods_test;
namespace mods = skerryclient_lib::mods;
namespace content = skerryclient_lib::content;

struct Outcome {
    bool ok = false;
    std::string said;  // the error with its causes, or the answer
};

template <class T>
Outcome outcome_of(const skerryclient_lib::Result<T>& r) {
    if (!r) return {false, r.error().chain()};
    return {true, Json::parse(r->dump()).dump()};
}

class JarPlacement : public ModsHome {
  protected:
    void SetUp() override {
        ModsHome::SetUp();
        fill_preset_mods(modrinth, {.preset = "fabric-base"});
        // What each release puts in place, from a profile of its own.
        const std::string reference = make_profile("Reference");
        for (const char* slug : {"sodium", "modmenu"})
            ASSERT_TRUE(mods::install_custom(paths, reference, slug, "1.21.1", "fabric", true));
        for (const Json& line : read_json_file(record(reference))) {
            const std::string name = line["filename"];
            jar[line["slug"]] = "mods/" + name;
            bytes[line["slug"]] = read_text(mods(reference) / name);
        }
        ASSERT_EQ(jar.size(), 3u);
    }

    std::vector<Json> lines(const std::string& profile) {
        return skerryclient_lib::fs::read_json(record(profile), std::vector<Json>{});
    }
    std::vector<std::string> jars_recorded(const std::string& profile) {
        std::vector<std::string> out;
        for (const Json& line : lines(profile))
            if (line.is_object()) out.push_back("mods/" + line.value("filename", ""));
        return out;
    }
    bool recorded(const std::string& profile, const std::string& relative) {
        const auto all = jars_recorded(profile);
        return std::find(all.begin(), all.end(), relative) != all.end();
    }
    std::vector<Json> entries(const std::string& profile) {
        return skerryclient_lib::fs::read_json(game(profile) / ".skerryclient-content.json",
                                               std::vector<Json>{});
    }
    // A modpack entry carrying `relative` with `held` there, beside the entries already recorded.
    void pack_carries(const std::string& profile, const std::string& relative, const std::string& held) {
        write_file(game(profile) / relative, held);
        std::vector<Json> all = entries(profile);
        all.push_back(Json{{"provider", "modrinth"},
                           {"project_id", "PaCk0001"},
                           {"slug", "cozy"},
                           {"name", "Cozy"},
                           {"content_type", "modpack"},
                           {"world_name", nullptr},
                           {"installed_files", {relative}}});
        std::ofstream(game(profile) / ".skerryclient-content.json") << Json(all).dump();
    }
    Json pack_entry(const std::string& profile) {
        for (const Json& e : entries(profile))
            if (e.value("slug", "") == "cozy") return e;
        return nullptr;
    }
    static void write_file(const stdfs::path& path, const std::string& text) {
        stdfs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // Every managed line names a jar holding what it says, every content entry files that exist.
    void expect_records_match_disk(const std::string& profile, const std::string& when) {
        for (const Json& line : lines(profile))
            EXPECT_TRUE(mods::managed_file_valid(game(profile), line)) << when << ": " << line.dump();
        for (const Json& e : skerryclient_lib::fs::read_json(game(profile) / ".skerryclient-content.json",
                                                             std::vector<Json>{}))
            for (const Json& f : e.value("installed_files", Json::array()))
                EXPECT_TRUE(stdfs::exists(game(profile) / f.get<std::string>())) << when << ": " << f;
    }

    skerry_test::ModrinthFake modrinth;
    skerry_test::EndpointsOverride endpoints{modrinth.roles()};
    std::map<std::string, std::string> jar;    // slug -> "mods/<its jar>"
    std::map<std::string, std::string> bytes;  // slug -> the release's bytes
};

TEST_F(JarPlacement, EveryRoadLeavesAFileWithOtherBytesAtItsJarNameAndSharesOneWithTheSame) {
    struct Road {
        std::string name;
        std::string slug;                // whose jar the file at the name is
        bool fails = true;               // the road's answer is an error, else the mod is skipped in it
        bool names_file = true;          // the answer names the file
        bool dependency_undone = false;  // Fabric API, placed in the same run, goes again
        bool recorded_when_same = true;
        // Before the file is put at the name; whether it will be a pack's.
        std::function<void(const std::string&, bool)> before = {};
        std::function<Outcome(const std::string&)> run;
        std::string other_bytes = {};  // the other bytes at the name, else "someone else's <slug>"
        // Whether the road's install names the file in its record, else its managed-mods line does.
        std::function<bool(const std::string& profile, const std::string& relative)> recorded = {};
    };
    const Json pack =
        Json{{"id", "qs"}, {"mods", Json::array({Json{{"slug", "sodium"}, {"name", "Sodium"}}})}};
    // A resource pack whose release 2.0 keeps the file name of one of its 1.0 releases.
    modrinth.add_project(skerry_test::modrinth_project("FaIth001", "faithful", "Faithful"));
    for (const auto& [id, number, file] :
         std::vector<std::tuple<std::string, std::string, std::string>>{{"FR1", "1.0", "faithful.zip"},
                                                                        {"FR1b", "1.0", "faithful-1.0.zip"},
                                                                        {"FR2", "2.0", "faithful.zip"}})
        modrinth.add_version(
            skerry_test::modrinth_version(id, "FaIth001", number, file, "1.21.1", "minecraft"),
            "faithful " + number);
    jar["faithful"] = "resourcepacks/faithful.zip";
    bytes["faithful"] = "faithful 2.0";
    const auto install_faithful = [&](const std::string& p, const std::string& release, bool replace) {
        return content::install_modrinth(paths, {.profile_id = p,
                                                 .project_id = "",
                                                 .slug = "faithful",
                                                 .content_type = "resourcepack",
                                                 .minecraft_version = "1.21.1",
                                                 .loader = std::nullopt,
                                                 .world_name = std::nullopt,
                                                 .replace = replace,
                                                 .version_id = release});
    };
    const std::vector<Road> roads{
        {.name = "browser mod with its dependency",
         .slug = "sodium",
         .dependency_undone = true,
         .run =
             [&](const std::string& p) {
                 return outcome_of(content::install_modrinth(paths, {.profile_id = p,
                                                                     .project_id = "",
                                                                     .slug = "sodium",
                                                                     .content_type = "mod",
                                                                     .minecraft_version = "1.21.1",
                                                                     .loader = "fabric",
                                                                     .world_name = std::nullopt,
                                                                     .replace = false,
                                                                     .version_id = std::nullopt}));
             }},
        {.name = "install_custom_mod",
         .slug = "sodium",
         .dependency_undone = true,
         .run =
             [&](const std::string& p) {
                 return outcome_of(mods::install_custom(paths, p, "sodium", "1.21.1", "fabric", true));
             }},
        {.name = "install_manual_mod",
         .slug = "sodium",
         .recorded_when_same = false,
         .run =
             [&](const std::string& p) {
                 const stdfs::path source = home.path() / "picked" / stdfs::path(jar["sodium"]).filename();
                 write_file(source, bytes["sodium"]);
                 return outcome_of(mods::install_manual(paths, p, source.string()));
             }},
        {.name = "preset install",
         .slug = "modmenu",
         .fails = false,
         .run =
             [&](const std::string& p) {
                 return outcome_of(mods::install_preset(paths, p, "fabric-base", "1.21.1", "fabric"));
             }},
        {.name = "preset repair",
         .slug = "modmenu",
         .fails = false,
         .names_file = false,  // its skipped row says which mod it could not repair
         .run =
             [&](const std::string& p) {
                 return outcome_of(
                     mods::repair_preset_compatibility(paths, p, "fabric-base", "1.21.1", "fabric"));
             }},
        {.name = "quick start, prefetch then main pass",
         .slug = "sodium",
         .dependency_undone = true,
         .run =
             [&](const std::string& p) {
                 return outcome_of(mods::install_quick_start_pack(paths, p, "1.21.1", "fabric", pack, {}));
             }},
        {.name = "quick start, main pass",
         .slug = "sodium",
         // A managed mod already there: nothing is prefetched.
         .before =
             [&](const std::string& p, bool) {
                 ASSERT_TRUE(mods::install_custom(paths, p, "fabric-api", "1.21.1", "fabric", true));
             },
         .run =
             [&](const std::string& p) {
                 return outcome_of(mods::install_quick_start_pack(paths, p, "1.21.1", "fabric", pack, {}));
             }},
        // The resource pack's update to a release of the same file name: its earlier release at
        // that name is one more owner of the pack's file there (sharing its bytes), or, beside the
        // player's file, stands under a name of its own.
        {.name = "replacing content update",
         .slug = "faithful",
         .before =
             [&](const std::string& p, bool pack_owned) {
                 ASSERT_TRUE(install_faithful(p, pack_owned ? "FR1" : "FR1b", false));
             },
         .run = [&](const std::string& p) { return outcome_of(install_faithful(p, "FR2", true)); },
         .other_bytes = "faithful 1.0",
         .recorded =
             [&](const std::string& p, const std::string& relative) {
                 for (const Json& e : entries(p))
                     if (e.value("slug", "") == "faithful" && e.value("version_id", "") == "FR2" &&
                         e.value("installed_files", Json::array()) == Json::array({relative}))
                         return true;
                 return false;
             }},
    };
    enum class Held { players_other, packs_other, players_same, packs_same };
    int n = 0;
    for (const Road& road : roads) {
        for (const Held held :
             {Held::players_other, Held::packs_other, Held::players_same, Held::packs_same}) {
            const bool pack_owned = held == Held::packs_other || held == Held::packs_same;
            const bool same = held == Held::players_same || held == Held::packs_same;
            const std::string when = road.name + (pack_owned ? ", a pack's file" : ", the player's file") +
                                     (same ? " with the same bytes" : " with other bytes");
            SCOPED_TRACE(when);
            const std::string profile = make_profile("P" + std::to_string(++n));
            if (road.before) road.before(profile, pack_owned);
            const std::string contested = jar[road.slug];
            const std::string there = same                       ? bytes[road.slug]
                                      : road.other_bytes.empty() ? "someone else's " + road.slug
                                                                 : road.other_bytes;
            if (pack_owned) {
                pack_carries(profile, contested, there);
            } else {
                write_file(game(profile) / contested, there);
            }
            const Json pack_before = pack_entry(profile);

            const Outcome out = road.run(profile);
            const auto recorded_here = [&](const std::string& relative) {
                return road.recorded ? road.recorded(profile, relative) : recorded(profile, relative);
            };
            EXPECT_EQ(read_text(game(profile) / contested), there);
            EXPECT_EQ(pack_entry(profile), pack_before);
            expect_records_match_disk(profile, when);
            if (same) {
                EXPECT_TRUE(out.ok) << out.said;
                EXPECT_EQ(recorded_here(contested), road.recorded_when_same);
                continue;
            }
            EXPECT_EQ(out.ok, !road.fails) << out.said;
            if (road.names_file) {
                EXPECT_NE(out.said.find(contested), std::string::npos) << out.said;
            }
            EXPECT_NE(out.said.find(road.slug), std::string::npos) << out.said;
            EXPECT_FALSE(recorded_here(contested));
            if (road.dependency_undone) {
                EXPECT_FALSE(stdfs::exists(game(profile) / jar["fabric-api"]));
                EXPECT_FALSE(recorded(profile, jar["fabric-api"]));
            }
        }
    }
}

// A removal while an install is held in the download of its main jar, after it put the Fabric API
// jar in place (or found it there): whatever the removal does, the install ends with its answer,
// its records and the disk in agreement.
TEST_F(JarPlacement, ARemovalWhileAnInstallIsAtWorkLeavesItsAnswerItsRecordsAndTheDiskInAgreement) {
    struct Road {
        std::string name;
        bool api_installed_before;  // the Fabric API is a managed mod already, found in place
        std::function<void(const std::string&)> remove;
        bool install_succeeds;
    };
    const std::vector<Road> roads{
        // The player's delete takes the jar: the install finds it gone and records nothing.
        {"the player's delete of the jar", false,
         [&](const std::string& p) {
             ASSERT_TRUE(mods::remove_file(paths, p, stdfs::path(jar["fabric-api"]).filename().string()));
         },
         false},
        {"the player's delete of a jar found in place", true,
         [&](const std::string& p) {
             ASSERT_TRUE(mods::remove_file(paths, p, stdfs::path(jar["fabric-api"]).filename().string()));
         },
         false},
        // A forced removal (the Fabric reconcile) and a plain one leave the jar to the install.
        {"a forced removal of the mod", true,
         [&](const std::string& p) { ASSERT_TRUE(mods::remove(paths, p, "fabric-api", true)); }, true},
        {"a removal of the mod", true,
         [&](const std::string& p) { ASSERT_TRUE(mods::remove(paths, p, "fabric-api")); }, true},
    };
    const std::string sodium_file = skerry_test::ModrinthFake::path_of(
        "https://cdn.modrinth.com/data/P-sodium/versions/v-sodium-1.21.1/" +
        stdfs::path(jar["sodium"]).filename().string());
    // Each road in a profile of its own, all held in the same download at once.
    std::vector<std::string> profiles;
    for (std::size_t i = 0; i < roads.size(); ++i) {
        profiles.push_back(make_profile("Held" + std::to_string(i)));
        if (roads[i].api_installed_before) {
            ASSERT_TRUE(mods::install_custom(paths, profiles[i], "fabric-api", "1.21.1", "fabric", true));
        }
    }
    modrinth.cdn.fault(sodium_file, {.hold_at = 1, .times = static_cast<int>(roads.size())});
    const auto sent_before = modrinth.cdn.sent(sodium_file);
    std::vector<std::future<skerryclient_lib::Result<Json>>> installs;
    for (const auto& profile : profiles)
        installs.push_back(std::async(std::launch::async, [this, profile] {
            return mods::install_custom(paths, profile, "sodium", "1.21.1", "fabric", true);
        }));
    const auto any_ended = [&] {
        for (auto& i : installs)
            if (i.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) return true;
        return false;
    };
    while (modrinth.cdn.sent(sodium_file) < sent_before + roads.size() && !any_ended())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(any_ended()) << "an install ended before its download was held";
    for (std::size_t i = 0; i < roads.size(); ++i) roads[i].remove(profiles[i]);
    modrinth.cdn.release(sodium_file);

    for (std::size_t i = 0; i < roads.size(); ++i) {
        const Road& road = roads[i];
        const std::string& profile = profiles[i];
        SCOPED_TRACE(road.name);
        const auto answer = installs[i].get();
        EXPECT_EQ(static_cast<bool>(answer), road.install_succeeds)
            << (answer ? answer->dump() : answer.error().chain());
        expect_records_match_disk(profile, road.name);
        EXPECT_EQ(recorded(profile, jar["sodium"]), road.install_succeeds);
        EXPECT_EQ(stdfs::exists(game(profile) / jar["sodium"]), road.install_succeeds);
        if (road.install_succeeds) {
            EXPECT_TRUE(recorded(profile, jar["fabric-api"]));
        } else if (!answer) {
            EXPECT_NE(answer.error().message().find(jar["fabric-api"]), std::string::npos)
                << answer.error().chain();
            EXPECT_FALSE(stdfs::exists(game(profile) / jar["fabric-api"]));
        }
    }
}

}  // namespace
