/*
 * Prepares in its constructor what a test needs to run an install: endpoints redirected to the
 * fake, a freshly zipped native JAR, a version document completed to match it, and the routes that
 * serve them. The constructor ends with publish(), which derives the manifest from the document
 * held in version_. A test can edit that document through version() and then has to call publish()
 * again, since the served text is a snapshot. EventLog is a separate sink that keeps events in the
 * order they arrive.
 */
#pragma once
// A small but real game version served by a loopback HTTPS fake: the real 1.16.4 documents whose
// hashes match (client JAR, one library, an asset index of two real objects), plus a macOS native
// JAR and a Windows-only library, with the manifest, library and asset hosts pointed at the fake.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/digest.hpp"
#include "base/events.hpp"
#include "base/json.hpp"
#include "fakes/fake_server.hpp"
#include "fixture_files.hpp"
#include "temp_dir.hpp"
#include "zip_builder.hpp"

namespace skerry_test::minecraft {

inline constexpr const char* kMiniVersion = "1.16.4";
// The URL constants hold only the path part of an address, because routes are registered by path
// and the host comes from the fake.
inline constexpr const char* kIndexUrlPath = "/v1/packages/f8e11ca03b475dd655755b945334c7a0ac2c3b43/1.16.json";
inline constexpr const char* kClientUrlPath = "/v1/objects/4addb91039ae452c5612f288bfe6ce925dac92c5/client.jar";
inline constexpr const char* kLibraryUrlPath = "/com/atlauncher/test/1.0/test-1.0.jar";
// Must equal the path of the classifier URL in the constructor's JSON, or the native JAR is
// requested where no route answers.
inline constexpr const char* kNativeUrlPath =
    "/org/lwjgl/lwjgl/lwjgl-platform/2.9.2-nightly-20140822/lwjgl-platform-2.9.2-nightly-20140822-natives-osx.jar";
// The constructor registers no route for this path: the library is allowed on Windows only, so an
// install on another system has no reason to ask for it.
inline constexpr const char* kWindowsUrlPath = "/com/example/winonly/1.0/winonly-1.0.jar";
// Each hash serves both as part of the request path and as the name of the fixture file behind it.
inline constexpr const char* kObjectA = "1b5fa6ad7c204f60654d43fa25560ff36a6420dc";
inline constexpr const char* kObjectB = "a81ca0f94145275865aca5b27df09b17836bc102";

// The first two characters form the folder, so 1b5f... is served at /1b/1b5f...
inline std::string object_url_path(const std::string& hash) { return "/" + hash.substr(0, 2) + "/" + hash; }

// Records the events an install sends.
struct EventLog : skerryclient_lib::EventSink {
    std::vector<std::pair<std::string, skerryclient_lib::Json>> events;
    void emit(const std::string& event, const skerryclient_lib::Json& payload) override {
        events.emplace_back(event, payload);
    }
};

class MiniInstall {
public:
    using Entries = std::vector<std::pair<std::string, std::string>>;

    explicit MiniInstall(Entries native_entries = default_native_entries()) {
        using skerryclient_lib::Json;
        const std::string base = server_.base_url();
        // All three endpoint names lead to one server, so the request paths must differ between
        // metadata, libraries and assets.
        override_ = std::make_unique<EndpointsOverride>(
            std::map<std::string, std::string>{{"gameMeta", base}, {"libraries", base}, {"assets", base}});

        write_zip(staging_.path() / "native.jar", native_entries);
        // The archive is read back because its exact bytes are needed three times: for the digest,
        // for the size and as the response.
        const std::string native = read_file(staging_.path() / "native.jar");

        version_ = Json::parse(read_fixture("mini-install/1.16.4.json"));
        // The digest and size are left out here since they depend on the archive just built; they
        // are filled in below.
        version_["libraries"].push_back(Json::parse(R"({
            "name": "org.lwjgl.lwjgl:lwjgl-platform:2.9.2-nightly-20140822",
            "rules": [{"action": "allow", "os": {"name": "osx"}}],
            "natives": {"linux": "natives-linux", "osx": "natives-osx"},
            "extract": {"exclude": ["META-INF/", "docs/"]},
            "downloads": {"classifiers": {"natives-osx": {
                "url": "https://libraries.minecraft.net/org/lwjgl/lwjgl/lwjgl-platform/2.9.2-nightly-20140822/lwjgl-platform-2.9.2-nightly-20140822-natives-osx.jar"}}}})"));
        // This reference points into the libraries array, so it must not be used after the next
        // push_back, which may move the elements.
        auto& classifier = version_["libraries"].back()["downloads"]["classifiers"]["natives-osx"];
        classifier["sha1"] = skerryclient_lib::digest::sha1_hex(native);
        classifier["size"] = native.size();
        version_["libraries"].push_back(Json::parse(R"({
            "name": "com.example:winonly:1.0",
            "rules": [{"action": "allow", "os": {"name": "windows"}}],
            "downloads": {"artifact": {"url": "https://libraries.minecraft.net/com/example/winonly/1.0/winonly-1.0.jar",
                                       "sha1": "0000000000000000000000000000000000000000", "size": 1}}})"));

        server_.serve_file(kIndexUrlPath, fixture_path("mini-install/asset-index-1.16.json"));
        server_.serve_file(kClientUrlPath, fixture_path("mini-install/client.jar"));
        server_.serve_file(kLibraryUrlPath, fixture_path("mini-install/test-1.0.jar"));
        server_.serve_text(kNativeUrlPath, native, "application/java-archive");
        for (const char* hash : {kObjectA, kObjectB})
            server_.serve_file(object_url_path(hash), fixture_path(std::string("mini-install/objects/") + hash));
        publish();
    }

    // Serves the current version document and a manifest that lists it.
    void publish() {
        using skerryclient_lib::Json;
        // One string is hashed, measured and served. Dumping again with another indent would give
        // other bytes, and the manifest's sha1 and size would no longer fit.
        const std::string text = version_.dump(2);
        server_.serve_text("/v1/packages/test/1.16.4.json", text, "application/json");
        Json entry = {{"id", kMiniVersion},
                      {"type", "release"},
                      {"releaseTime", "2020-10-29T15:49:37+00:00"},
                      {"url", "https://piston-meta.mojang.com/v1/packages/test/1.16.4.json"},
                      {"sha1", skerryclient_lib::digest::sha1_hex(text)},
                      {"size", text.size()}};
        server_.serve_json("/mc/game/version_manifest_v2.json", Json{{"versions", Json::array({entry})}});
    }

    // Covers a folder entry, a nested file and one file under each excluded prefix, META-INF/ and
    // docs/. Meta-Inf/kept.txt differs from the first prefix only in case and so is not excluded.
    // A test may pass its own list instead.
    static Entries default_native_entries() {
        return {{"liblwjgl.dylib", "lwjgl native"},
                {"sub/", ""},
                {"sub/libopenal.dylib", "openal native"},
                {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"},
                {"docs/readme.txt", "left out"},
                {"Meta-Inf/kept.txt", "kept: prefixes are case-sensitive"}};
    }

    FakeServer& server() { return server_; }
    // Returns a reference so tests can edit the document in place; edits are not served until
    // publish() runs.
    skerryclient_lib::Json& version() { return version_; }
    const std::filesystem::path& game_dir() const { return game_.path(); }

private:
    FakeServer server_;
    // Declared after server_ because it needs that server's base URL, and members are destroyed in
    // reverse order, so the override ends while the server still exists.
    std::unique_ptr<EndpointsOverride> override_;
    TempDir staging_;
    TempDir game_;
    skerryclient_lib::Json version_;
};

}  // namespace skerry_test::minecraft
