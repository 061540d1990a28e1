// A quick-start mod whose release file name the disk and the records would spell two ways, or
// that holds a control character: neither the prefetch nor the installer after it writes a file.
#include <gtest/gtest.h>

#include "mods/mods_fixture.hpp"
#include "mods/quickstart.hpp"
#include "quickstart_pack.hpp"
#include "support/scratch_dir.hpp"

namespace {

using namespace mods_test;
using namespace quickstart_test;
namespace mods = skerryclient_lib::mods;

class QuickStartNames : public ModsHome {
  protected:
    skerry_test::ModrinthFake modrinth;
    skerry_test::EndpointsOverride endpoints{modrinth.roles()};
};

// The files of a game folder, without its folders.
std::map<std::string, std::string> files_of(const stdfs::path& game) {
    auto all = skerry_test::snapshot(game);
    std::erase_if(all, [](const auto& f) { return f.first.ends_with("/"); });
    return all;
}

TEST_F(QuickStartNames, AModWhoseFileNameIsSpeltTwoWaysIsNeitherPrefetchedNorInstalled) {
    int n = 0;
    for (const std::string name : {"Back\\odd.jar", "bell\x07.jar", "mods//odd.jar", "mods/odd.jar/", "./odd.jar"}) {
        SCOPED_TRACE(name);
        const std::string slug = "odd-" + std::to_string(++n), pid = "P-" + slug;
        modrinth.add_project(skerry_test::modrinth_project(pid, slug, "Odd"));
        modrinth.add_version(skerry_test::modrinth_version("v-" + slug, pid, "1.0.0", name, "1.21.4", "fabric"),
                             padded_fabric_jar(slug, 1000));
        const std::string profile = make_profile("Odd " + std::to_string(n), "1.21.4", "fabric");
        const auto before = files_of(game(profile));

        testing::internal::CaptureStderr();
        auto result = mods::install_quick_start_pack(paths, profile, "1.21.4", "fabric",
                                                     pack_of(Json::array({{{"slug", slug}, {"name", "Odd"}}})),
                                                     [](const std::string&, std::uint8_t) {});
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_FALSE(result) << "the pack was installed";
        EXPECT_NE(result.error().chain().find("Unsafe Modrinth filename"), std::string::npos)
            << result.error().chain();
        EXPECT_NE(err.find("prefetch deferred Odd to normal installer: Unsafe Modrinth filename"), std::string::npos)
            << err;
        EXPECT_EQ(files_of(game(profile)), before);
    }
}

}  // namespace
