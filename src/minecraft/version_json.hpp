#pragma once
// Typed records of the game's metadata documents (version manifest, version JSON, asset index,
// Fabric loader list and profile) and their strict readers: unknown keys are skipped, a repeated
// field, a missing required field or a value of the wrong type fails the whole document.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::minecraft {

struct ManifestVersion {
    std::string id;
    std::string url;
    std::string sha1;
    std::uint64_t size{0};
};

struct VersionManifest {
    std::vector<ManifestVersion> versions;
};

struct DownloadFile {
    std::string url;
    std::string sha1;
    std::uint64_t size{0};
    std::string path;
};

struct AssetIndexRef {
    std::string id;
    std::string url;
    std::string sha1;
};

struct VersionDownloads {
    DownloadFile client;
};

struct VersionArguments {
    std::vector<Json> game;
    std::vector<Json> jvm;
};

struct RuleOs {
    std::string name;
    std::string arch;
};

struct Rule {
    std::string action;
    std::optional<RuleOs> os;
    std::map<std::string, bool> features;
};

struct ExtractRules {
    std::vector<std::string> exclude;
};

struct LibraryDownloads {
    std::optional<DownloadFile> artifact;
    std::map<std::string, DownloadFile> classifiers;
};

struct Library {
    std::string name;
    std::string url;
    LibraryDownloads downloads;
    std::vector<Rule> rules;
    std::map<std::string, std::string> natives;
    ExtractRules extract;
};

struct VersionJson {
    std::string main_class;
    AssetIndexRef asset_index;
    VersionDownloads downloads;
    std::vector<Library> libraries;
    VersionArguments arguments;
    std::string minecraft_arguments;
};

struct AssetObject {
    std::string hash;
    std::uint64_t size{0};
};

struct AssetIndex {
    std::unordered_map<std::string, AssetObject> objects;
};

struct FabricLoader {
    std::string version;
    bool stable{false};
};

struct FabricLoaderEntry {
    FabricLoader loader;
};

struct FabricProfile {
    std::string main_class;
    std::vector<Library> libraries;
    VersionArguments arguments;
};

// Each takes the complete bytes of one document.
Result<VersionManifest> parse_version_manifest(std::string_view bytes);
Result<VersionJson> parse_version_json(std::string_view bytes);
Result<AssetIndex> parse_asset_index(std::string_view bytes);
Result<std::vector<FabricLoaderEntry>> parse_fabric_loader_list(std::string_view bytes);
Result<FabricProfile> parse_fabric_profile(std::string_view bytes);

// The inner readers over values already parsed (loader profiles, argument entries).
Result<Rule> rule_from_json(const Json& value);
Result<std::vector<Library>> libraries_from_json(const Json& value);
Result<VersionArguments> arguments_from_json(const Json& value);

}  // namespace skerryclient_lib::minecraft
