// A folder standing where the launcher expects a file: every command answers as if the file could
// not be read, and nothing is left half done.
#include <fstream>

#include "command_fixture.hpp"
#include "minecraft/mini_install.hpp"

using namespace skerry_test::minecraft;
using skerryclient_lib::Json;
namespace stdfs = std::filesystem;

// Declared early because `Case` takes a reference to it, while its own definition needs `Case`
// complete as the test parameter.
class FolderCases;

namespace {

// One scene per entry. `run` is a plain function pointer, so the lambdas in the table capture
// nothing and reach everything through the fixture they are given.
struct Case {
    const char* name;
    // Sets the scene and calls the command; answers an empty string when all went as it should.
    std::string (*run)(FolderCases&);
};

// GoogleTest uses this to print the parameter; without it a failure would show the raw bytes of
// the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

}  // namespace

// The helpers are public because the cases are free lambdas and not members of the fixture.
class FolderCases : public commands_test::CommandTest, public ::testing::WithParamInterface<Case> {
public:
    void SetUp() override {
        CommandTest::SetUp();
        // This has to follow the base SetUp, since the path comes from `state`. The temporary
        // stream closes at the end of the statement, so the file is complete before a command
        // reads it.
        std::ofstream(state->paths.settings_file) << Json{{"gameDirectory", mini.game_dir().string()}}.dump();
    }

    using CommandTest::call;

    // A refusal is recorded without stopping the case, and an empty id comes back, so "id" is
    // never looked up in an error answer.
    std::string create(const std::string& name) {
        auto answer = call("create_profile", {{"name", name}, {"version", "1.16.4"}, {"javaPath", "auto"}, {"memory", 2048}});
        EXPECT_TRUE(answer.ok) << answer.text;
        return answer.ok ? answer.value()["id"].get<std::string>() : std::string();
    }

    // Replaces whatever stands at the path. The inner folder keeps it from being empty, so a plain
    // remove or a rename of a file over it cannot quietly clear the obstacle.
    static void make_folder(const stdfs::path& at) {
        std::error_code ec;
        stdfs::remove_all(at, ec);
        stdfs::create_directories(at / "inner");
    }

    // A file that cannot be opened reads as an empty string.
    static std::string file_text(const stdfs::path& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    skerryclient_lib::AppState& app() { return *state; }
    MiniInstall& install() { return mini; }

private:
    MiniInstall mini;
};

namespace {

using testing_support::Answer;

// Looks for names that belong to stream library errors or a crash message and should not reach the
// user. An empty result means none was found, so a case can return it as its final verdict.
std::string expect_no_internal_text(const Answer& answer) {
    for (const char* bad : {"panicked", "basic_filebuf", "ios_base", "iostream"})
        if (answer.text.find(bad) != std::string::npos) return "internal text in answer: " + answer.text;
    return {};
}

const Case kCases[] = {
    {"SelectedProfileFileIsAFolderForGetSelected",
     [](FolderCases& t) -> std::string {
         const std::string a = t.create("A");
         t.create("B");
         // The obstacle goes in after the profiles are created, so the index already lists both.
         t.make_folder(t.app().paths.selected_profile_file);
         auto answer = t.call("get_selected_profile");
         if (!answer.ok) return "rejected: " + answer.text;
         // Read as empty: the first listed profile stands in.
         if (!answer.value().is_object() || !answer.value().contains("id")) return "no profile: " + answer.text;
         return expect_no_internal_text(answer);
     }},
    {"SelectedProfileFileIsAFolderForDelete",
     [](FolderCases& t) -> std::string {
         const std::string a = t.create("A");
         const std::string b = t.create("B");
         t.make_folder(t.app().paths.selected_profile_file);
         auto answer = t.call("delete_profile", {{"id", a}});
         if (!answer.ok) return "rejected: " + answer.text;
         // The unreadable selection must not stop the deletion halfway: the folder is gone, the
         // index drops this id and keeps the other, and the list has one entry.
         if (stdfs::exists(t.app().paths.profiles_dir / a)) return "profile folder still there";
         const std::string index = t.file_text(t.app().paths.profiles_file);
         if (index.find(a) != std::string::npos) return "index still names the deleted profile: " + index;
         if (index.find(b) == std::string::npos) return "index lost the other profile: " + index;
         auto listed = t.call("get_profiles");
         if (listed.value().size() != 1u) return "list: " + listed.text;
         return expect_no_internal_text(answer);
     }},
    {"SelectedProfileFileIsAFolderForSetSelected",
     [](FolderCases& t) -> std::string {
         const std::string a = t.create("A");
         t.make_folder(t.app().paths.selected_profile_file);
         auto answer = t.call("set_selected_profile", {{"id", a}});
         // Writing over a folder fails with the system's own text.
         if (answer.ok) return "a write over a folder answered success";
         // This is the system's text for EISDIR, so the test expects that wording from the
         // platform.
         if (answer.error().find("Is a directory") == std::string::npos) return "message: " + answer.error();
         return expect_no_internal_text(answer);
     }},
    {"StampFileIsAFolderForVerify",
     [](FolderCases& t) -> std::string {
         // A full install comes first, so the stamps are the only thing out of order when the
         // check runs.
         if (auto installed = t.call("download_version", {{"versionId", kMiniVersion}}); !installed.ok)
             return "install: " + installed.text;
         t.make_folder(t.install().game_dir() / "cache/verified-checksums-v1.json");
         auto answer = t.call("verify_profile_integrity", {{"versionId", kMiniVersion}});
         // The stamps add nothing; every file is checked by its digest and passes.
         if (!answer.ok) return "rejected: " + answer.text;
         // Playable alone is not enough; both counts must be zero, so no file was reported because
         // its stamp could not be read.
         if (answer.value()["isPlayable"] != true) return "not playable: " + answer.text;
         if (answer.value()["missing"] != 0 || answer.value()["corrupted"] != 0) return "report: " + answer.text;
         return expect_no_internal_text(answer);
     }},
    {"VersionJsonIsAFolderForDownload",
     [](FolderCases& t) -> std::string {
         // Nothing is installed yet, so the download itself has to meet the folder where it wants
         // the version document.
         t.make_folder(t.install().game_dir() / "versions/1.16.4/1.16.4.json");
         auto answer = t.call("download_version", {{"versionId", kMiniVersion}});
         if (answer.ok) return "a folder in place of the version document answered success";
         return expect_no_internal_text(answer);
     }},
};

}  // namespace

TEST_P(FolderCases, AnswersAsAnUnreadableFile) {
    // An empty string means success; otherwise the text says which expectation broke.
    const std::string problem = GetParam().run(*this);
    EXPECT_TRUE(problem.empty()) << problem;
}

// Each test is named after its case, so the names in the table must be unique and made of letters,
// digits or underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Cases, FolderCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
