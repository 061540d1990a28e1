// Whether managed jars are intact: digests, sizes, names, and the quick-start pack's required mods.
#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "mods/managed_validity.hpp"
#include "mods_fixture.hpp"

namespace {

using namespace mods_test;
namespace mods = skerryclient_lib::mods;
using skerryclient_lib::digest::sha1_hex;
using skerryclient_lib::digest::sha512_hex;

class Validity : public ModsHome {
  protected:
    // Every test starts with x.jar on disk holding the nine bytes of `bytes`, which is initialised
    // with the fixture and so is set before this runs.
    void SetUp() override {
        ModsHome::SetUp();
        id = make_profile();
        write_mod(id, "x.jar", bytes);
    }
    // A null size leaves the file_size key out altogether, which is how the rows without a size
    // are made. The hashes go in as they are given, so they may be null or of the wrong type.
    Json entry(Json hashes, Json size = nullptr, const std::string& filename = "x.jar") {
        Json e{
            {"slug", "x"}, {"filename", filename}, {"hashes", std::move(hashes)}, {"provider", "modrinth"}};
        if (!size.is_null()) e["file_size"] = size;
        return e;
    }
    std::string id;
    std::string bytes = "jar bytes";
};

TEST_F(Validity, EntryTable) {
    const std::string s512 = sha512_hex(bytes), s1 = sha1_hex(bytes);
    std::string upper = s512;
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which a plain char can hold.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A sha512 decides alone when present: a match outweighs any sha1 beside it, and one that is
    // not text fails the entry even though its sha1 is right. Letter case does not matter. A size
    // counts only as a positive whole number, so 9 passes and 10 fails, while -4, 2.5 and 0 are
    // ignored. "sub/x.jar" is looked up as x.jar, but "x.jar/.." has no usable last name.
    const std::pair<Json, bool> cases[] = {
        {entry({{"sha512", s512}, {"sha1", "0000000000000000000000000000000000000000"}}), true},
        {entry({{"sha1", s1}}), true},
        {entry({{"sha512", upper}}), true},
        {entry({{"sha512", 5}, {"sha1", s1}}), false},
        {entry(nullptr), false},
        {entry({{"sha512", ""}}), false},
        {entry({{"sha1", s1}}, bytes.size()), true},
        {entry({{"sha1", s1}}, bytes.size() + 1), false},
        {entry({{"sha1", s1}}, -4), true},
        {entry({{"sha1", s1}}, 2.5), true},
        {entry({{"sha1", s1}}, 0), true},
        {entry({{"sha1", s1}}, nullptr, "sub/x.jar"), true},
        {entry({{"sha1", s1}}, nullptr, "x.jar/.."), false},
        {entry({{"sha1", sha1_hex("other")}}), false},
        {Json("x.jar"), false},
    };
    for (const auto& [e, want] : cases) EXPECT_EQ(mods::managed_file_valid(game(id), e), want) << e.dump();
}

TEST_F(Validity, AnEmptyFileIsNeverValid) {
    write_mod(id, "empty.jar", "");
    // The digest given is the true one for an empty file, so only the rule about emptiness can
    // reject it.
    EXPECT_FALSE(mods::managed_file_valid(game(id), entry({{"sha1", sha1_hex("")}}, nullptr, "empty.jar")));
}

TEST_F(Validity, ReadinessNeedsARecordAndEveryFile) {
    // x.jar is already in the folder, but without a record there is nothing to vouch for it.
    EXPECT_FALSE(mods::managed_mods_ready(paths, id));
    write_record(id, Json::array({entry({{"sha1", sha1_hex(bytes)}})}));
    EXPECT_TRUE(mods::managed_mods_ready(paths, id));
    stdfs::remove(mods(id) / "x.jar");
    EXPECT_FALSE(mods::managed_mods_ready(paths, id));
}

TEST_F(Validity, PackRequirementsMatchSlugVersionIdAndVersionAsText) {
    Json good = entry({{"sha1", sha1_hex(bytes)}});
    good["version_id"] = "vid";
    good["version"] = "1.2.0";
    const std::vector<Json> entries{good};
    auto pack = [](Json mod) { return Json{{"mods", Json::array({std::move(mod)})}}; };
    EXPECT_TRUE(mods::installation_valid(game(id), pack({{"slug", "x"}}), entries));
    EXPECT_TRUE(mods::installation_valid(game(id), pack({{"slug", "x"}, {"versionId", "vid"}}), entries));
    EXPECT_FALSE(mods::installation_valid(game(id), pack({{"slug", "x"}, {"versionId", "other"}}), entries));
    // A versionId key that is present but null asks for no version and also hides version_id. Were
    // the second key read, "other" would not match "vid" and the check would fail.
    EXPECT_TRUE(mods::installation_valid(
        game(id), pack({{"slug", "x"}, {"versionId", nullptr}, {"version_id", "other"}}), entries));
    // Versions are compared as whole text, so "1.2" is neither a prefix match nor an equal of
    // "1.2.0".
    EXPECT_FALSE(mods::installation_valid(game(id), pack({{"slug", "x"}, {"version", "1.2"}}), entries));
    EXPECT_TRUE(mods::installation_valid(game(id), pack({{"slug", "y"}, {"required", false}}), {}));
    // Only a real boolean false makes a mod optional; the text "no" leaves it required, and "y" is
    // not among the entries.
    EXPECT_FALSE(mods::installation_valid(game(id), pack({{"slug", "y"}, {"required", "no"}}), {}));
    // Entries of other providers are not looked at, even with their files missing.
    Json manual{{"slug", "m"}, {"filename", "gone.jar"}, {"provider", "manual"}};
    EXPECT_TRUE(mods::installation_valid(game(id), Json::object(), {manual}));
    stdfs::remove(mods(id) / "x.jar");
    // The entry still matches by slug, but its jar is gone, so a matching record line alone is not
    // enough.
    EXPECT_FALSE(mods::installation_valid(game(id), pack({{"slug", "x"}}), entries));
}

}  // namespace
