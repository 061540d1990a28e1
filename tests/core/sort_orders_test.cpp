/*
 * Checks the orderings used for profiles, installed versions, content items, plain texts, files by
 * time and panorama faces. Several sorts take a callable that builds the sort key from an element,
 * so the tests can pass small local types. Inputs contain ties on purpose and carry an id or tag
 * outside the key, which shows whether equal elements keep their order.
 */
#include "core/sort_orders.hpp"

#include <gtest/gtest.h>

using namespace skerryclient_lib;
using namespace skerryclient_lib::sort_orders;
namespace stdfs = std::filesystem;

namespace {

struct Profile {
    std::string id;
    std::optional<std::string> last_played;
    std::string name;
};

std::vector<std::string> ids_after_sorting(std::vector<Profile> profiles) {
    sort_profiles(profiles, [](const Profile& p) { return ProfileKey{p.last_played, p.name}; });
    std::vector<std::string> ids;
    for (const auto& p : profiles) ids.push_back(p.id);
    return ids;
}

TEST(SortOrders, ProfilesPlayedFirstNewestFirstThenByLowerCasedName) {
    const std::string t1 = "2024-05-01T10:00:00+00:00";
    const std::string t2 = "2024-05-01T10:00:00.500+00:00";
    // t2 is half a second after t1, so new comes first. The two t1 entries tie and fall back to
    // the name, Beta before zeta. Profiles never played follow, sorted by name alone.
    EXPECT_EQ(ids_after_sorting({{"never-a", std::nullopt, "Aardvark"},
                                 {"old", t1, "zeta"},
                                 {"new", t2, "Zeta"},
                                 {"old-b", t1, "Beta"},
                                 {"never-0", std::nullopt, "0 first"}}),
              (std::vector<std::string>{"new", "old-b", "old", "never-0", "never-a"}));
}

TEST(SortOrders, ProfileNamesEqualAfterLowerCasingKeepTheirReadOrder) {
    // All three names lower-case to alpha, so only a stable sort gives 2, 1, 3.
    EXPECT_EQ(ids_after_sorting({{"2", std::nullopt, "alpha"}, {"1", std::nullopt, "Alpha"},
                                 {"3", std::nullopt, "ALPHA"}}),
              (std::vector<std::string>{"2", "1", "3"}));
    // Full Unicode folding: "Éclair" lower-cases to "éclair", which sorts after every ASCII name.
    EXPECT_EQ(ids_after_sorting({{"e", std::nullopt, "\xC3\x89" "clair"}, {"z", std::nullopt, "Zulu"},
                                 {"e2", std::nullopt, "\xC3\xA9" "clair"}}),
              (std::vector<std::string>{"z", "e", "e2"}));
    // Lower-casing here depends on position: a capital sigma ending a word becomes the final form,
    // as in the second name. Mapping letter by letter would give the ordinary small sigma, and the
    // names would differ.
    EXPECT_EQ(compare_profiles({std::nullopt, "\xCE\x9F\xCE\xA3"}, {std::nullopt, "\xCE\xBF\xCF\x82"}),
              std::weak_ordering::equivalent);
}

TEST(SortOrders, InstalledVersions) {
    struct V {
        std::string id;
        std::optional<std::string> release;
    };
    std::vector<V> versions = {{"1.20.1", std::nullopt},
                               {"1.20.2", std::nullopt},
                               {"fabric-1.20.1", "2023-06-12T13:25:51+00:00"},
                               {"1.21", "2024-06-13T08:24:03+00:00"}};
    sort_installed_versions(versions, [](const V& v) { return InstalledVersionKey{v.release, v.id}; });
    std::vector<std::string> ids;
    for (const auto& v : versions) ids.push_back(v.id);
    // Versions with a release time come first, newest first. Those without one follow by
    // descending id, so 1.20.2 precedes 1.20.1 although it was read later.
    EXPECT_EQ(ids, (std::vector<std::string>{"1.21", "fabric-1.20.1", "1.20.2", "1.20.1"}));
}

TEST(SortOrders, ContentItemsFoldOnlyAsciiLetters) {
    std::vector<Json> items = {{{"name", "Zeta"}},
                               {{"name", "\xC3\x89toile"}},
                               {{"name", "alpha"}},
                               {{"id", 1}},
                               Json("not an object"),
                               {{"name", 5}},
                               {{"name", "beta"}}};
    sort_content_items(items);
    EXPECT_EQ(items[0], (Json{{"id", 1}}));  // nameless ones first, in collected order
    EXPECT_EQ(items[1], Json("not an object"));
    // A name that is not a string counts as no name.
    EXPECT_EQ(items[2], (Json{{"name", 5}}));
    EXPECT_EQ(items[3]["name"], "alpha");
    EXPECT_EQ(items[4]["name"], "beta");
    EXPECT_EQ(items[5]["name"], "Zeta");
    // The accented capital is left unfolded, and its first byte, 0xC3, is above every ASCII
    // letter.
    EXPECT_EQ(items[6]["name"], "\xC3\x89toile");

    // Texts are not folded at all: they sort by byte value, so B (0x42) comes before a (0x61).
    std::vector<std::string> texts = {"b", "\xC3\xA9", "B", "a"};
    sort_texts(texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"B", "a", "b", "\xC3\xA9"}));
}

TEST(SortOrders, FileTimesNewestFirstUnknownLast) {
    const auto t0 = stdfs::file_time_type::clock::now();
    const auto older = t0 - std::chrono::hours(1);
    std::vector<std::pair<std::optional<stdfs::file_time_type>, std::string>> files = {
        {std::nullopt, "unknown-1"}, {older, "old"}, {t0, "same-a"}, {std::nullopt, "unknown-2"}, {t0, "same-b"}};
    sort_newest_first(files);
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.second);
    // Equal times and unknown times both keep their input order.
    EXPECT_EQ(names, (std::vector<std::string>{"same-a", "same-b", "old", "unknown-1", "unknown-2"}));

    // The same function also takes times that are not optional; a and c tie and stay in order.
    std::vector<std::pair<stdfs::file_time_type, std::string>> resolved = {{older, "a"}, {t0, "b"}, {older, "c"}};
    sort_newest_first(resolved);
    EXPECT_EQ(resolved[0].second, "b");
    EXPECT_EQ(resolved[1].second, "a");
    EXPECT_EQ(resolved[2].second, "c");
}

TEST(SortOrders, PanoramaFacesByIndex) {
    struct Face {
        std::uint8_t index;
        char tag;
    };
    std::vector<Face> faces = {{3, 'a'}, {0, 'b'}, {5, 'c'}, {0, 'd'}};
    sort_by_face_index(faces, [](const Face& f) { return f.index; });
    std::string tags;
    for (const auto& f : faces) tags += f.tag;
    // Both faces with index 0 keep their order, b before d, followed by 3 and 5.
    EXPECT_EQ(tags, "bdac");
}

}  // namespace
