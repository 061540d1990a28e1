// The window, picker and opener commands through the dispatcher, with a recording opener.
#include <gtest/gtest.h>

#include <ostream>

#include <fstream>
#include <sys/stat.h>

#include "command_fixture.hpp"
#include "platform/opener.hpp"

namespace {

using namespace skerryclient_lib;
using commands_test::Json;

// Replaces the opener for the length of a test, so nothing really opens: each target lands in
// `opened`, and `opener_fails` makes the call fail on demand.
class WindowCommands : public commands_test::CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        previous_ = opener::set_opener([this](const std::string& target) -> Result<void> {
            // The target is recorded before the failure is decided, so a failed attempt counts in
            // `opened` too.
            opened.push_back(target);
            if (opener_fails) return fail("xdg-open ended with exit code 4");
            return {};
        });
    }
    // The opener outlives the fixture and the lambda holds `this`, so the earlier one must be put
    // back before the object goes away.
    void TearDown() override { opener::set_opener(previous_); }

    std::vector<std::string> opened;
    bool opener_fails = false;

private:
    opener::Opener previous_;
};

TEST_F(WindowCommands, ShowLauncherShowsAndFocusesMain) {
    // No window named "main" has been added at this point, which is the case this message covers.
    EXPECT_EQ(call("show_launcher_window").error(), "SkerryClient main window is unavailable");
    auto main = host->add_window("main", false);
    EXPECT_EQ(call("show_launcher_window").text, "null");
    EXPECT_TRUE(main->visible());
    EXPECT_TRUE(main->focused());
    // Each step has its own prefix, followed by the window's own message, so the answer tells a
    // failed focus from a failed show.
    main->fail_on("set_focus", "no focus");
    EXPECT_EQ(call("show_launcher_window").error(), "Could not focus SkerryClient: no focus");
    main->fail_on("show", "no show");
    EXPECT_EQ(call("show_launcher_window").error(), "Could not show SkerryClient: no show");
}

TEST_F(WindowCommands, CloseLauncherEndsWithCodeZero) {
    EXPECT_EQ(call("close_launcher").text, "null");
    EXPECT_EQ(host->exit_code(), 0);
}

TEST_F(WindowCommands, DirectoryDialogAnswersThePathOrNull) {
    // One pick is scripted for two calls. The second has nothing to choose and answers null, as
    // when the user closes the dialog; the count of two below shows that it was still opened.
    host->fake_dialogs().script_pick("/some/folder");
    EXPECT_EQ(call("show_directory_dialog", {{"title", "Pick"}}).value(), "/some/folder");
    EXPECT_EQ(call("show_directory_dialog").text, "null");
    auto shown = host->fake_dialogs().shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, "Pick");
    EXPECT_EQ(shown[0].kind, "folder");
}

struct FilterCase {
    const char* filters;  // JSON text
    // Empty means the dialog is shown without any filter.
    std::vector<shell::FileFilter> offered;
};
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.filters; }

class FileFilters : public WindowCommands, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FileFilters, OfferedAsGiven) {
    // The parsed value is dereferenced unchecked, so each `filters` text in the table must be
    // valid JSON, even where its shape is not a list of filters.
    auto answer = call("show_file_dialog", {{"title", "Skin"}, {"filters", *parse_json(GetParam().filters)}});
    EXPECT_EQ(answer.text, "null");
    auto shown = host->fake_dialogs().shown();
    // A dialog appears for every shape in the table; an unusable filter never makes the command
    // fail.
    ASSERT_EQ(shown.size(), 1u);
    const auto& offered = shown[0].filters;
    // Equal sizes must be certain before the loop indexes both lists.
    ASSERT_EQ(offered.size(), GetParam().offered.size());
    for (std::size_t i = 0; i < offered.size(); ++i) {
        EXPECT_EQ(offered[i].name, GetParam().offered[i].name);
        EXPECT_EQ(offered[i].extensions, GetParam().offered[i].extensions);
    }
}

// Unusable parts are dropped one by one. `{"extensions":["png",3]}` loses the 3 and gets the name
// "Files" because it has none, while a name given as empty stays empty and ".jar" keeps its dot.
// An entry that is no object or has no extensions disappears, and a value that is not an array
// offers nothing.
INSTANTIATE_TEST_SUITE_P(
    Shapes, FileFilters,
    ::testing::Values(FilterCase{R"([{"name":"Images","extensions":["png"]}])", {{"Images", {"png"}}}},
                      FilterCase{R"([{"extensions":["png",3]}])", {{"Files", {"png"}}}},
                      FilterCase{R"([{"name":"","extensions":[".jar"]}])", {{"", {".jar"}}}},
                      FilterCase{R"([{"name":"None","extensions":[]}, "png", {"name":"X"}])", {}},
                      FilterCase{R"({"name":"Images","extensions":["png"]})", {}},
                      FilterCase{R"(null)", {}}));

TEST_F(WindowCommands, OpenFolderOpensOnlyExistingFolders) {
    // The leading dash and the space check that the path reaches the opener whole and unchanged.
    const auto folder = home.path() / "-dashed folder";
    std::filesystem::create_directories(folder);
    EXPECT_EQ(call("open_folder", {{"path", folder.string()}}).text, "null");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], folder.string());

    EXPECT_EQ(call("open_folder", {{"path", (home.path() / "missing").string()}}).error(), "Folder does not exist");
    // A file is never handed to the default handler: it might run it.
    const auto script = home.path() / "run-me.sh";
    std::ofstream(script) << "#!/bin/sh\n";
    ::chmod(script.c_str(), 0755);
    // The script exists and can be run, yet the answer is the same as for a missing folder.
    EXPECT_EQ(call("open_folder", {{"path", script.string()}}).error(), "Folder does not exist");
    // The count is still one, so neither refused path reached the opener.
    EXPECT_EQ(opened.size(), 1u);

    opener_fails = true;
    EXPECT_EQ(call("open_folder", {{"path", folder.string()}}).error(), "Could not open folder");
}

TEST_F(WindowCommands, LogsFolderIsTheSameForEveryProfile) {
    // A profile id is accepted but does not change the folder; both calls must open the shared
    // logs folder.
    EXPECT_EQ(call("open_game_logs_folder", {{"profileId", "a"}}).text, "null");
    EXPECT_EQ(call("open_game_logs_folder").text, "null");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], state->paths.logs_dir.string());
    EXPECT_EQ(opened[1], opened[0]);
    opener_fails = true;
    EXPECT_EQ(call("open_game_logs_folder").error(), "Could not open logs folder");
}

// `ok` decides how `result` is read.
struct UrlCase {
    const char* url;
    bool ok;
    const char* result;  // what the opener receives, or the rejection
};
void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.url; }

class BrowserUrls : public WindowCommands, public ::testing::WithParamInterface<UrlCase> {};

TEST_P(BrowserUrls, OnlyHttpLinksReachTheOpener) {
    auto answer = call("open_browser_url", {{"url", GetParam().url}});
    if (GetParam().ok) {
        EXPECT_EQ(answer.text, "null");
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], GetParam().result);
    } else {
        EXPECT_EQ(answer.error(), GetParam().result);
        // A refusal must come before the opener is called, not after.
        EXPECT_TRUE(opened.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Links, BrowserUrls,
    ::testing::Values(UrlCase{"HTTPS://Example.COM", true, "https://example.com/"},
                      UrlCase{"http://example.com/a?b=c#d", true, "http://example.com/a?b=c#d"},
                      UrlCase{"file:///etc/passwd", false, "Only HTTP(S) links can be opened"},
                      UrlCase{"mailto:someone@example.com", false, "Only HTTP(S) links can be opened"},
                      UrlCase{"javascript:alert(1)", false, "Only HTTP(S) links can be opened"},
                      UrlCase{"example.com", false, "relative URL without a base"},
                      UrlCase{"-x", false, "relative URL without a base"}));

TEST_F(WindowCommands, BrowserFailureHasAFixedText) {
    // The opener's own text about its exit code is replaced and does not show in the answer.
    opener_fails = true;
    EXPECT_EQ(call("open_browser_url", {{"url", "https://example.com"}}).error(), "Could not open the browser");
}

}  // namespace
