/*
 * Runs content commands against a local fake of the mod site and lets tests inspect the files they
 * leave. SetUp prepares the base fixture before redirecting the endpoints to the fake, and
 * TearDown lifts the redirect. In between, a test adds projects and releases to the fake, sends a
 * command and checks its answer, the fake's request log or the profile's game folder.
 */
#pragma once
// A fresh launcher home, the shell with the application state, and a loopback Modrinth that the
// endpoints table points at, for the content commands.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "commands/command_fixture.hpp"
#include "content/record.hpp"
#include "core/storage.hpp"
#include "fakes/modrinth_content_fake.hpp"
#include "support/scratch_dir.hpp"

namespace content_test {

namespace stdfs = std::filesystem;
using skerryclient_lib::Json;

// A wrong name is not reported as a missing file: the stream yields an empty string, and the parse
// fails on that.
inline Json read_fixture_json(const std::string& name) {
    std::ifstream in(std::string(SKERRY_FIXTURES_DIR) + "/content/" + name, std::ios::binary);
    return Json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
}

class ContentTest : public commands_test::CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        endpoints = std::make_unique<skerry_test::EndpointsOverride>(modrinth.roles());
    }
    void TearDown() override { endpoints.reset(); }

    stdfs::path game_dir(const std::string& profile = "p1") const {
        return skerryclient_lib::content::game_directory(state->paths, profile);
    }
    // Reads the stored file instead of asking a command, so a test sees what was really written.
    Json record(const std::string& profile = "p1") const {
        return Json(skerryclient_lib::fs::read_json(game_dir(profile) / ".skerryclient-content.json", std::vector<Json>{}));
    }
    // The parent folders come first because ofstream does not create them. The length is passed
    // explicitly, so bytes may contain zeros.
    void write(const stdfs::path& path, std::string_view bytes) const {
        stdfs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // A resource pack project "faithful" (id "FaIth001") with one release for 1.21.1.
    Json add_resource_pack(const std::string& file_name = "Faithful.zip", const std::string& bytes = "pack bytes v1") {
        modrinth.add_project(Json{{"id", "FaIth001"}, {"slug", "faithful"}, {"title", "Faithful"}, {"icon_url", "https://cdn.example/icon.png"}});
        return modrinth.add_release("FaIth001",
                                    Json{{"id", "FvR1"}, {"version_number", "1.0"}, {"game_versions", {"1.21.1"}},
                                         {"loaders", {"minecraft"}}, {"version_type", "release"}},
                                    file_name, bytes);
    }

    // Entries in extra are applied last and replace defaults of the same name:
    // {"minecraftVersion", "1.20"} overrides 1.21.1.
    Json install_args(const std::string& slug, const std::string& type, Json extra = Json::object()) const {
        Json args{{"profileId", "p1"}, {"projectId", ""}, {"slug", slug}, {"contentType", type}, {"minecraftVersion", "1.21.1"}};
        for (auto& [k, v] : extra.items()) args[k] = v;
        return args;
    }

    skerry_test::ModrinthContentFake modrinth;
    // Declared after the fake, so it is also destroyed before it.
    std::unique_ptr<skerry_test::EndpointsOverride> endpoints;
};

}  // namespace content_test
