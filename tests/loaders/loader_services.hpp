#pragma once
// Loopback HTTPS fakes of the Fabric metadata service, the Forge promotions service and the Forge
// and NeoForge Maven repositories, answering the real paths with documents built from the real
// fixtures.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/digest.hpp"
#include "base/json.hpp"
#include "fakes/fake_server.hpp"
#include "loader_test_files.hpp"

namespace skerry_test::loaders {

using skerryclient_lib::Json;

// "/v2/versions/loader/{mc}" as the service answers it: the first `count` loaders of the real list,
// each with the intermediary and the real launcher metadata.
inline Json fabric_loader_list(const std::string& minecraft_version, std::size_t count) {
    const Json loaders = Json::parse(read_fixture("loader-list.json"));
    const Json meta = Json::parse(read_fixture("loader-launcher-meta-0.15.11.json"));
    Json out = Json::array();
    for (std::size_t i = 0; i < count && i < loaders.size(); ++i)
        out.push_back({{"loader", loaders[i]},
                       {"intermediary",
                        {{"maven", "net.fabricmc:intermediary:" + minecraft_version},
                         {"version", minecraft_version},
                         {"stable", true}}},
                       {"launcherMeta", meta}});
    return out;
}

inline std::string maven_metadata(const std::string& artifact, const std::vector<std::string>& versions) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<metadata>\n  <artifactId>" + artifact +
                      "</artifactId>\n  <versioning>\n    <versions>\n";
    for (const auto& v : versions) xml += "      <version>" + v + "</version>\n";
    return xml + "    </versions>\n  </versioning>\n</metadata>\n";
}

inline constexpr const char* kForgePromotions = "/net/minecraftforge/forge/promotions_slim.json";
inline constexpr const char* kForgeMetadata = "/net/minecraftforge/forge/maven-metadata.xml";
inline constexpr const char* kNeoForgeMetadata = "/releases/net/neoforged/neoforge/maven-metadata.xml";

inline std::string fabric_list_path(const std::string& mc) {
    return "/v2/versions/loader/" + mc;
}
inline std::string fabric_profile_path(const std::string& mc, const std::string& v) {
    return "/v2/versions/loader/" + mc + "/" + v + "/profile/json";
}
inline std::string forge_installer_path(const std::string& mc, const std::string& v) {
    return "/net/minecraftforge/forge/" + mc + "-" + v + "/forge-" + mc + "-" + v + "-installer.jar";
}
inline std::string neoforge_installer_path(const std::string& v) {
    return "/releases/net/neoforged/neoforge/" + v + "/neoforge-" + v + "-installer.jar";
}

class LoaderServices {
  public:
    // `extra` roles (the game's hosts, say) are pointed at their servers in the same override.
    explicit LoaderServices(skerry_test::FakeServer* shared = nullptr,
                            std::map<std::string, std::string> extra = {})
        : own_(shared ? nullptr : std::make_unique<skerry_test::FakeServer>()),
          server_(shared ? *shared : *own_) {
        for (const char* role : {"fabricMeta", "forgePromotions", "forgeMaven", "neoforgeMaven"})
            extra[role] = server_.base_url();
        override_ = std::make_unique<skerry_test::EndpointsOverride>(extra);
    }

    skerry_test::FakeServer& server() { return server_; }

    // An installer and its published ".sha1" (`sha1` overrides the true digest; empty serves none).
    void serve_installer(const std::string& path, const std::string& jar,
                         std::optional<std::string> sha1 = {}) {
        server_.serve_text(path, jar, "application/java-archive");
        const std::string digest = sha1 ? *sha1 : skerryclient_lib::digest::sha1_hex(jar);
        if (!digest.empty()) server_.serve_text(path + ".sha1", digest);
    }

  private:
    std::unique_ptr<skerry_test::FakeServer> own_;
    skerry_test::FakeServer& server_;
    std::unique_ptr<skerry_test::EndpointsOverride> override_;
};

}  // namespace skerry_test::loaders
