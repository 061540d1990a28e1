// Loader profiles found under versions/, and the argument and library rules applied to them.
#include <gtest/gtest.h>

#include "base/json.hpp"
#include "loader_test_files.hpp"
#include "loaders/loader_profile.hpp"
#include "minecraft/temp_dir.hpp"

namespace {

using namespace skerryclient_lib::minecraft;
using skerry_test::loaders::add_version_folder;
using skerry_test::loaders::read_fixture;
using skerry_test::loaders::set_mtime;
using skerryclient_lib::Json;

// Takes a JSON array as text and passes its elements on as separate entries, so a test can write
// arguments the way a profile holds them, rules included.
std::vector<std::string> expand(const char* entries) {
    auto list = Json::parse(entries);
    return expand_arguments(std::vector<Json>(list.begin(), list.end()));
}

using Texts = std::vector<std::string>;

// Each entry carries one rule, so the value comes out exactly when that rule applies and allows. A
// rule that does not apply leaves nothing that allows the entry, and the result is empty.
TEST(ExpandArguments, RulesAreJudgedForMacOsOnX86_64WithNoFeatures) {
    EXPECT_EQ(
        expand(R"([{"rules":[{"action":"allow","os":{"name":"osx"}}],"value":"-XstartOnFirstThread"}])"),
        Texts{"-XstartOnFirstThread"});
    EXPECT_EQ(expand(R"([{"rules":[{"action":"allow","os":{"name":"windows"}}],"value":"-Xss1M"}])"),
              Texts{});
    // "x86" must not be taken as a match for x86_64; the architecture is compared as a whole, not
    // as a prefix.
    EXPECT_EQ(expand(R"([{"rules":[{"action":"allow","os":{"arch":"x86"}}],"value":"-Xss1M"}])"), Texts{});
    EXPECT_EQ(expand(R"([{"rules":[{"action":"allow","os":{"arch":"x86_64"}}],"value":"-Xss1M"}])"),
              Texts{"-Xss1M"});
    EXPECT_EQ(expand(R"([{"rules":[{"action":"allow","features":{"is_demo_user":true}}],"value":"--demo"}])"),
              Texts{});
    // A feature that nobody switched on counts as false, so a rule asking for false applies while
    // the one above asking for true does not.
    EXPECT_EQ(
        expand(R"([{"rules":[{"action":"allow","features":{"is_demo_user":false}}],"value":"--full"}])"),
        Texts{"--full"});
}

TEST(ExpandArguments, TheLastApplicableRuleDecides) {
    // Both rules apply on macOS. The plain allow is overruled by the later disallow, so "a" is
    // dropped.
    EXPECT_EQ(
        expand(R"([{"rules":[{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}],"value":"a"}])"),
        Texts{});
    // The same two rules in the other order keep "a". Stopping at the first match, or letting a
    // disallow win outright, would fail here.
    EXPECT_EQ(
        expand(R"([{"rules":[{"action":"disallow","os":{"name":"osx"}},{"action":"allow"}],"value":"a"}])"),
        Texts{"a"});
    // An unreadable rule is left out; with none left the entry is not allowed.
    EXPECT_EQ(expand(R"([{"rules":[{"os":{"name":"osx"}},{"action":"allow"}],"value":"a"}])"), Texts{"a"});
    // The action is a number, so the only rule is unreadable. That differs from an empty "rules"
    // list, which lets its value through in the next test.
    EXPECT_EQ(expand(R"([{"rules":[{"action":5}],"value":"a"}])"), Texts{});
}

TEST(ExpandArguments, EntriesOfEachKind) {
    // Plain strings pass with their placeholders untouched. The bare 5, true, null, the nested
    // array and the empty object give nothing. A "rules" that is empty or not a list places no
    // condition on the value. In a value list the strings stay and the 7 is dropped; a value of 3
    // and an entry with no value add nothing.
    EXPECT_EQ(expand(R"(["--username", "${auth_player_name}", 5, true, null, ["x"], {},
                        {"rules":[],"value":"empty-rules"}, {"rules":"none","value":"odd-rules"},
                        {"value":["a", 7, "b"]}, {"value":3}, {"rules":[{"action":"allow"}]}])"),
              (Texts{"--username", "${auth_player_name}", "empty-rules", "odd-rules", "a", "b"}));
}

TEST(ExpandArguments, TheRealForgeProfileExpandsForThisMachine) {
    auto profile = parse_installed_loader_profile(read_fixture("1.20.1-47.4.9-version.json"));
    ASSERT_TRUE(profile) << profile.error().message();
    const auto game = expand_arguments(profile->arguments.game);
    // The size is asserted first because the next two checks index into the vector.
    ASSERT_GE(game.size(), 2u);
    EXPECT_EQ(game[0], "--launchTarget");
    EXPECT_EQ(game[1], "forgeclient");
    const auto jvm = expand_arguments(profile->arguments.jvm);
    // Expansion only chooses entries. ${library_directory} is still a placeholder afterwards and
    // has to be filled in by a later step.
    EXPECT_NE(std::find(jvm.begin(), jvm.end(), "-DlibraryDirectory=${library_directory}"), jvm.end());
}

TEST(SplitLegacyArguments, QuotesAndEscapes) {
    EXPECT_EQ(split_legacy_arguments("--a \"b c\""), (Texts{"--a", "b c"}));
    // A pair of quotes with nothing between them yields no argument at all, not an empty one.
    EXPECT_EQ(split_legacy_arguments("\"\""), Texts{});
    // Quotes do not end a word: a, the quoted "b c" and d run together into the single argument
    // "ab cd".
    EXPECT_EQ(split_legacy_arguments("a\"b c\"d"), Texts{"ab cd"});
    // The no-break space and the ideographic space separate words like a tab does. They take
    // several bytes in UTF-8, so a test of single bytes for white space would miss them.
    EXPECT_EQ(split_legacy_arguments("  x\t\ny\u00a0z\u3000 "), (Texts{"x", "y", "z"}));
    // Inside quotes a backslash followed by a quote gives a literal quote. Outside quotes the
    // backslash is an ordinary character, so c\d keeps it.
    EXPECT_EQ(split_legacy_arguments("\"a\\\"b\" c\\d"), (Texts{"a\"b", "c\\d"}));
    // A quote that is never closed runs to the end of the text and still yields its argument.
    EXPECT_EQ(split_legacy_arguments("\"open end"), Texts{"open end"});
    // A backslash with nothing after it inside an open quote is dropped.
    EXPECT_EQ(split_legacy_arguments("\"trailing\\"), Texts{"trailing"});
}

TEST(SplitLegacyArguments, TheRealLegacyForgeArguments) {
    auto profile = parse_installed_loader_profile(read_fixture("1.12.2-14.23.5.2864-version.json"));
    ASSERT_TRUE(profile) << profile.error().message();
    auto args = split_legacy_arguments(profile->minecraft_arguments);
    // The indexes below go up to 17, so a wrong count has to stop the test here. Index 16 and 17
    // show that an option and its value stay next to each other.
    ASSERT_EQ(args.size(), 20u);
    EXPECT_EQ(args[0], "--username");
    EXPECT_EQ(args[1], "${auth_player_name}");
    EXPECT_EQ(args[16], "--tweakClass");
    EXPECT_EQ(args[17], "net.minecraftforge.fml.common.launcher.FMLTweaker");
}

TEST(LibraryIdentity, LeavesTheVersionOut) {
    // The identity keeps group, artifact, classifier and extension. With no classifier its place
    // stays empty, and with no extension given "jar" is filled in, so 9.5 and 9.6 of the same
    // library compare equal.
    EXPECT_EQ(library_identity("org.ow2.asm:asm:9.6"), "org.ow2.asm:asm:@jar");
    // The parts are trimmed before they are joined, and the classifier natives-osx sets this
    // library apart from the plain a:b.
    EXPECT_EQ(library_identity(" a : b : 1 : natives-osx "), "a:b:natives-osx@jar");
    EXPECT_EQ(library_identity("a:b:1.0@zip"), "a:b:@zip");
    // A name needs three or four parts, none of them empty; two parts, five parts or a blank
    // artifact give no identity.
    EXPECT_FALSE(library_identity("a:b"));
    EXPECT_FALSE(library_identity("a:b:c:d:e"));
    EXPECT_FALSE(library_identity("a::1"));
}

Library lib(std::string name, std::vector<Rule> rules = {}) {
    Library l;
    l.name = std::move(name);
    l.rules = std::move(rules);
    return l;
}

TEST(DedupeLibraries, TheLastCopyOfAnIdentityStaysInItsPlace) {
    Rule windows{"allow", RuleOs{"windows", ""}, {}};
    // Of the three asm copies, 9.3 gives way to 9.5, while 9.6 with its Windows rule stays beside
    // 9.5. a:b:1:natives-osx and a:b:2 differ in their classifier, so both stay. "bad" has no
    // identity to compare, so neither copy of it is removed.
    auto out = dedupe_libraries({lib("org.ow2.asm:asm:9.3"), lib("bad"), lib("a:b:1:natives-osx"),
                                 lib("org.ow2.asm:asm:9.6", {windows}), lib("a:b:2"),
                                 lib("org.ow2.asm:asm:9.5"), lib("bad")});
    Texts names;
    for (const auto& l : out) names.push_back(l.name);
    // The order is part of the check: the survivors keep the places they had in the input.
    EXPECT_EQ(names, (Texts{"bad", "a:b:1:natives-osx", "org.ow2.asm:asm:9.6", "a:b:2", "org.ow2.asm:asm:9.5",
                            "bad"}));
}

TEST(InstalledLoaderProfileDocument, ObjectAndArrayFormsAndRepeatedKeys) {
    auto object = parse_installed_loader_profile(R"({"mainClass":"M","inheritsFrom":"1.20.1","id":"x"})");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->main_class, "M");
    EXPECT_EQ(object->inherits_from, "1.20.1");
    // The array form is read by position: the fourth element holds the modern arguments and the
    // fifth the legacy text.
    auto array = parse_installed_loader_profile(R"(["1.20.1","M",[],{"game":["--x"]},"--legacy"])");
    ASSERT_TRUE(array) << array.error().message();
    EXPECT_EQ(array->minecraft_arguments, "--legacy");
    EXPECT_EQ(array->arguments.game.size(), 1u);
    // A repeated key makes the document invalid; neither the first nor the last value wins.
    EXPECT_FALSE(parse_installed_loader_profile(R"({"mainClass":"M","mainClass":"N"})"));
    EXPECT_FALSE(parse_installed_loader_profile(R"({"mainClass":5})"));
    EXPECT_FALSE(parse_installed_loader_profile(R"({"mainClass":"M"} x)"));
    // Six elements are one more than the array form has places for, so the whole document is
    // refused.
    EXPECT_FALSE(parse_installed_loader_profile(R"(["a","b",[],{},"c","d"])"));
}

// The test framework builds a new fixture object for each test, so each test begins with its own
// game folder and no profile from another.
class FindLoaderProfile : public testing::Test {
  protected:
    skerry_test::minecraft::TempDir game;
    const std::filesystem::path& dir() const { return game.path(); }
};

TEST_F(FindLoaderProfile, TheNewestMatchingFolderWins) {
    const std::string forge = read_fixture("1.20.1-47.4.9-version.json");
    // The time is set after the folder is filled, because creating the JSON file inside it updates
    // the folder's own modification time.
    set_mtime(add_version_folder(dir(), "1.20.1-forge-47.4.9", forge), 2000);
    set_mtime(
        add_version_folder(dir(), "1.20.1-forge-47.1.0", R"({"inheritsFrom":"1.20.1","mainClass":"Older"})"),
        1000);
    // Newer than both 1.20.1 folders, but its parent is 1.19.2, so time alone must not make it
    // win.
    set_mtime(
        add_version_folder(dir(), "1.19.2-forge-43.0.0", R"({"inheritsFrom":"1.19.2","mainClass":"Other"})"),
        3000);
    // The newest folder of all holds JSON that breaks off. The search has to pass over it and not
    // fail.
    set_mtime(add_version_folder(dir(), "1.20.1-forge-broken", R"({"mainClass":)"), 4000);

    auto found = find_loader_profile(dir(), "1.20.1", "forge", std::nullopt);
    ASSERT_TRUE(found) << found.error().message();
    EXPECT_EQ(found->main_class, "cpw.mods.bootstraplauncher.BootstrapLauncher");
    EXPECT_FALSE(found->libraries.empty());

    // The filter picks the older folder over the newer 47.4.9. That profile has no version of its
    // own in its JSON, so "47.1" can only be matched against the folder name, and a part of the
    // version is enough.
    EXPECT_EQ(find_loader_profile(dir(), "1.20.1", "forge", std::string("47.1"))->main_class, "Older");
    EXPECT_EQ(find_loader_profile(dir(), "1.20.1", "forge", std::string("latest"))->main_class,
              "cpw.mods.bootstraplauncher.BootstrapLauncher");
    // Only "latest" itself means no filter.
    auto latest_in_capitals = find_loader_profile(dir(), "1.20.1", "forge", std::string("LATEST"));
    ASSERT_FALSE(latest_in_capitals);
    EXPECT_EQ(latest_in_capitals.error().message(), "forge is not installed for Minecraft 1.20.1");

    // Only the folder's time changes, and the winner changes with it: the choice follows
    // modification time, not the higher version number.
    set_mtime(dir() / "versions" / "1.20.1-forge-47.1.0", 5000);
    EXPECT_EQ(find_loader_profile(dir(), "1.20.1", "forge", std::nullopt)->main_class, "Older");
}

TEST_F(FindLoaderProfile, AProfileWithoutParentFitsAnyVersionAndForgeSkipsNeoForge) {
    set_mtime(add_version_folder(dir(), "neoforge-21.1.248", read_fixture("21.1.248-version.json")), 3000);
    set_mtime(add_version_folder(dir(), "custom-forge-build", R"({"mainClass":"Custom"})"), 1000);

    auto neo = find_loader_profile(dir(), "1.21.1", "neoforge", std::string("21.1.248"));
    ASSERT_TRUE(neo) << neo.error().message();
    EXPECT_EQ(neo->inherits_from, "1.21.1");
    // NeoForge's folder contains "forge" too, but a Forge launch must not run it.
    EXPECT_EQ(find_loader_profile(dir(), "1.21.1", "forge", std::nullopt)->main_class, "Custom");
    // The custom profile names no parent, so it is accepted for 1.8.9 just as for 1.21.1.
    EXPECT_EQ(find_loader_profile(dir(), "1.8.9", "forge", std::nullopt)->main_class, "Custom");
    // The NeoForge profile inherits from 1.21.1, and "custom-forge-build" does not contain
    // "neoforge", so nothing is left to choose.
    EXPECT_EQ(find_loader_profile(dir(), "1.20.1", "neoforge", std::nullopt).error().message(),
              "neoforge is not installed for Minecraft 1.20.1");
}

TEST_F(FindLoaderProfile, AnUnlistableVersionsFolderIsNotInstalled) {
    // Nothing has created versions/ in this game folder, so listing it fails. The message then
    // names the loader alone, without the Minecraft version that a search with no match reports.
    auto missing = find_loader_profile(dir(), "1.20.1", "forge", std::nullopt);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "forge is not installed");
    ASSERT_TRUE(missing.error().cause());
    // The system's own reason is kept as the cause; error 2 is "no such file or directory".
    EXPECT_NE(missing.error().cause()->message().find("(os error 2)"), std::string::npos);
}

}  // namespace
