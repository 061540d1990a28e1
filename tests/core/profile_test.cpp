/*
 * Tests the stored form of a profile: decoding from JSON, encoding back, and the migration of
 * older records. Decoding fills absent optional members with defaults and refuses wrong types,
 * while encoding writes members in a fixed order. Migration works on two views of the same record,
 * the decoded Profile and the raw JSON, and must change both alike. Nearly all cases start from
 * minimal() and alter a member or two, so a failure points at that change.
 */
#include <gtest/gtest.h>

#include "core/profile.hpp"

namespace {

using namespace skerryclient_lib;
using models::Profile;

// Holds no member that has a default. Adding one here would take away what the test of missing
// members checks.
Json minimal() {
    return Json{{"id", "0b7d7a4e-3f5c-4c1e-9a51-1c2d3e4f5a6b"}, {"name", "Main"}, {"version", "1.21.1"},
                {"javaPath", "auto"}, {"memory", 4096}, {"modLoader", "vanilla"},
                {"createdAt", "2025-01-02T03:04:05+00:00"}};
}

// The record is taken by value, so the caller's object stays unchanged and calls can be nested.
Json with(Json j, const std::string& key, Json value) {
    j[key] = std::move(value);
    return j;
}

Json without(Json j, const std::string& key) {
    j.erase(key);
    return j;
}

TEST(ProfileRecord, MissingOptionalMembersTakeTheirDefaults) {
    auto p = Profile::from_json(minimal());
    ASSERT_TRUE(p) << p.error().message();
    EXPECT_TRUE(p->memory_auto);
    EXPECT_FALSE(p->modified);
    EXPECT_EQ(p->support_state, models::SupportState{});
    EXPECT_FALSE(p->quick_start);
    EXPECT_FALSE(p->last_played);
}

TEST(ProfileRecord, DecodingAcceptsAndRejectsByTheRules) {
    // Null is accepted for quickStart and lastPlayed but not for memoryAuto or supportState,
    // although both of those may be left out. Memory must fit an unsigned 32-bit number:
    // 4294967296 is one more than the largest such value.
    const struct {
        const char* what;
        Json value;
        bool accepted;
    } cases[] = {
        {"quickStart null reads as absent", with(minimal(), "quickStart", nullptr), true},
        {"lastPlayed null", with(minimal(), "lastPlayed", nullptr), true},
        {"supportState {}", with(minimal(), "supportState", Json::object()), true},
        {"supportState as a 3-element sequence", with(minimal(), "supportState", Json::array({true, false, nullptr})), true},
        {"supportState as a 2-element sequence", with(minimal(), "supportState", Json::array({true, false})), false},
        {"supportState null", with(minimal(), "supportState", nullptr), false},
        {"memoryAuto null", with(minimal(), "memoryAuto", nullptr), false},
        {"memory -1", with(minimal(), "memory", -1), false},
        {"memory 2^32", with(minimal(), "memory", 4294967296LL), false},
        {"memory 1.5", with(minimal(), "memory", 1.5), false},
        {"missing createdAt", without(minimal(), "createdAt"), false},
        {"name null", with(minimal(), "name", nullptr), false},
        {"list of non-texts", with(minimal(), "removedCoreMods", Json::array({1})), false},
        {"a JSON array", Json::array({"id", "name"}), false},
    };
    for (const auto& c : cases) EXPECT_EQ(Profile::from_json(c.value).has_value(), c.accepted) << c.what;
    // A sequence is read by position: the first element is the core mods flag and the third is the
    // modification time. With two elements the record is refused, so the third must be there even
    // when it is null.
    auto seq = Profile::from_json(with(minimal(), "supportState", Json::array({true, false, "2025-01-01T00:00:00+00:00"})));
    ASSERT_TRUE(seq);
    EXPECT_TRUE(seq->support_state.core_mods_removed);
    EXPECT_EQ(seq->support_state.modified_at, "2025-01-01T00:00:00+00:00");
}

TEST(ProfileRecord, StoredFormKeepsDeclaredOrderAndWritesNulls) {
    // A null quickStart reads as absent and leaves no trace in the output, whereas empty members
    // such as modPreset and lastPlayed are written as null. The unknown futureMember is dropped,
    // since the Profile has no place for it.
    Json in = with(minimal(), "quickStart", nullptr);
    in["lastPlayed"] = nullptr;
    in["futureMember"] = 1;
    auto p = Profile::from_json(in);
    ASSERT_TRUE(p);
    const std::string expected =
        "{\n"
        "  \"id\": \"0b7d7a4e-3f5c-4c1e-9a51-1c2d3e4f5a6b\",\n"
        "  \"name\": \"Main\",\n"
        "  \"version\": \"1.21.1\",\n"
        "  \"javaPath\": \"auto\",\n"
        "  \"memory\": 4096,\n"
        "  \"memoryAuto\": true,\n"
        "  \"modLoader\": \"vanilla\",\n"
        "  \"modPreset\": null,\n"
        "  \"loaderVersion\": null,\n"
        "  \"modpackName\": null,\n"
        "  \"createdAt\": \"2025-01-02T03:04:05+00:00\",\n"
        "  \"lastPlayed\": null,\n"
        "  \"supportState\": {\n"
        "    \"coreModsRemoved\": false,\n"
        "    \"modpackFilesRemoved\": false,\n"
        "    \"modifiedAt\": null\n"
        "  },\n"
        "  \"modified\": false,\n"
        "  \"removedCoreMods\": [],\n"
        "  \"removedModpackFiles\": []\n"
        "}";
    EXPECT_EQ(to_pretty_json(p->to_json()).value(), expected);

    p->account_id = "acc";
    // The keys are given with minecraftVersion first but come out as loader, minecraftVersion.
    // This inner object is sorted by key, while the record around it keeps its declared order.
    p->quick_start = Json{{"minecraftVersion", "1.21.1"}, {"loader", "fabric"}};
    const std::string compact = models::to_compact_text(*p).value();
    // accountId is written between name and version when it is set, and is left out of the text
    // above where it is not. Searching for its neighbours checks its position along with its
    // value.
    EXPECT_NE(compact.find("\"name\":\"Main\",\"accountId\":\"acc\",\"version\""), std::string::npos) << compact;
    EXPECT_NE(compact.find("\"modpackName\":null,\"quickStart\":{\"loader\":\"fabric\",\"minecraftVersion\":\"1.21.1\"},"
                           "\"createdAt\""),
              std::string::npos)
        << compact;
}

// One older record and the state expected after migration. The loader version is kept unless the
// loader itself changes.
struct MigrationCase {
    const char* what;
    Json extra;             // laid over the minimal record
    bool needs_write;
    const char* loader;     // afterwards
    bool keeps_loader_version;
};

TEST(ProfileRecord, MigrationOfOlderRecords) {
    // The loader changes to fabric when the engine is a text other than "java", the version is
    // exactly "26.3" and the loader is vanilla in any letter case. The rows after that one break a
    // single condition each. An engine or accountId member calls for a write even when the loader
    // stays.
    const MigrationCase cases[] = {
        {"nothing to do", Json::object(), false, "vanilla", true},
        {"accountId is dropped", {{"accountId", "a1"}}, true, "vanilla", true},
        {"engine java keeps vanilla", {{"engine", "JAVA"}, {"version", "26.3"}}, true, "vanilla", true},
        {"other engine on 26.3 vanilla becomes fabric",
         {{"engine", "  sodium "}, {"version", "26.3"}, {"modLoader", "Vanilla"}}, true, "fabric", false},
        {"26.3.1 keeps its loader", {{"engine", "sodium"}, {"version", "26.3.1"}}, true, "vanilla", true},
        {"a blank before 26.3 keeps its loader", {{"engine", "sodium"}, {"version", " 26.3"}}, true, "vanilla", true},
        {"engine not text", {{"engine", 5}, {"version", "26.3"}}, true, "vanilla", true},
    };
    for (const auto& c : cases) {
        Json stored = minimal();
        // A loader version is present in each case, so its removal can be seen. The unknown member
        // checks that migration leaves alone what it does not know.
        stored["loaderVersion"] = "0.16.0";
        stored["futureMember"] = true;
        for (const auto& [k, v] : c.extra.items()) stored[k] = v;
        auto p = Profile::from_json(stored);
        ASSERT_TRUE(p) << c.what;
        // The return value says whether the record must be saved again. The checks after it look
        // at both the Profile and the JSON, because a change made to one of them alone would leave
        // the two out of step.
        EXPECT_EQ(models::migrate(*p, stored), c.needs_write) << c.what;
        EXPECT_EQ(p->mod_loader, c.loader) << c.what;
        EXPECT_EQ(p->loader_version.has_value(), c.keeps_loader_version) << c.what;
        EXPECT_EQ(stored.contains("loaderVersion"), c.keeps_loader_version) << c.what;
        EXPECT_FALSE(stored.contains("engine")) << c.what;
        EXPECT_FALSE(stored.contains("accountId")) << c.what;
        EXPECT_FALSE(p->account_id) << c.what;
        EXPECT_TRUE(stored.contains("futureMember")) << c.what;
        // The loader is turned into a std::string so that its text is compared and not the address
        // of the literal.
        EXPECT_EQ(stored["modLoader"], std::string(c.loader) == "fabric" ? "fabric" : "vanilla") << c.what;
    }
}

}  // namespace
