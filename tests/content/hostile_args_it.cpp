// Hostile arguments to every content command: each call is answered, errors are this program's
// own texts, and nothing is created outside the launcher's home.
#include "content_fixture.hpp"

namespace {

using skerryclient_lib::Json;
namespace stdfs = std::filesystem;

// A new content command is covered by the test below only once its name is added here.
const std::vector<std::string> kCommands = {
    "get_profile_worlds",        "get_installed_content",      "get_content_updates",     "search_modrinth_mods",
    "search_modrinth_content",   "install_modrinth_content",   "remove_installed_content", "list_modpack_versions",
    "resolve_modpack_profile",   "check_content_compatibility", "get_modrinth_content_details", "list_modrinth_content_versions"};

// One argument object serves all the commands, so it carries these keys whether or not a given
// command reads them.
const std::vector<std::string> kKeys = {"profileId", "projectId", "slug", "contentType", "minecraftVersion", "modLoader", "worldName",
                                        "versionId", "provider", "query", "sortBy", "sortOrder", "loader"};

class HostileArguments : public content_test::ContentTest {};

TEST_F(HostileArguments, AreAnsweredWithOwnTextsAndCreateNothingOutside) {
    // The explicit length 3 keeps the NUL inside the second-row string; without it the text would
    // end at "a".
    const std::vector<Json> values = {Json("../../../escape"), Json("/etc"), Json(std::string("a\0b", 3)), Json("datapack"),
                                      Json("modpack"), Json(".skerryclient-content.json"), Json(""), Json("local:../../x"),
                                      Json(std::string(5000, 'x')), Json(-1), Json(1.5), Json::array(), Json::object(), Json(nullptr)};
    const auto outside = home.path().parent_path();
    std::set<std::string> before;
    // Names already present are noted first, so another program's "game" or "x" is not blamed on
    // these calls.
    for (const auto& e : stdfs::directory_iterator(outside)) before.insert(e.path().filename().string());

    for (const auto& command : kCommands) {
        for (const auto& value : values) {
            Json args = Json::object();
            // A non-string value is swapped for a plain word here, so that it reaches the command
            // through worldName, and through limit if it is a number. For -1, both of those are
            // -1, contentType is "datapack" and the other keys are "modrinth".
            for (const auto& key : kKeys) args[key] = value.is_string() ? value : Json("modrinth");
            args["provider"] = "modrinth";
            args["contentType"] = value.is_string() ? value : Json("datapack");
            args["worldName"] = value;
            args["limit"] = value.is_number() ? value : Json(3);
            auto answer = call(command, args);
            ASSERT_FALSE(answer.command.empty()) << command;
            // Success is acceptable too; only a refusal has its text examined.
            if (!answer.ok) {
                const std::string error = answer.error();
                EXPECT_FALSE(error.empty()) << command;
                // Fragments that would show a library's or runtime's message passed through
                // unchanged.
                for (const char* library : {"[json.exception", "panicked", "basic_string", "std::", "filesystem error"})
                    EXPECT_EQ(error.find(library), std::string::npos) << command << ": " << error;
            }
        }
    }
    // The folder above the home is shared with other programs; look for what these values could make.
    for (const char* name : {"escape", "x", "etc", "game", "saves", "datapacks", ".skerryclient-content.json"})
        if (!before.contains(name)) {
            EXPECT_FALSE(stdfs::exists(outside / name)) << name;
        }
    // A climb that stops one level lower lands in the home itself, which the loop above does not
    // look at.
    EXPECT_FALSE(stdfs::exists(home.path() / "escape"));
}

}  // namespace
