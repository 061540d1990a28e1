/*
 * Generates a complete game version on disk from a fixed seed: blobs for the assets, libraries and
 * client JAR, and the JSON files that describe them. Work goes from the leaves upwards, because
 * each JSON file carries the SHA-1 and size of what it refers to: the blobs come before the index
 * and the version JSON, and the manifest comes last. One generator runs through all sizes and
 * contents, so an added or reordered draw changes everything generated after it.
 */
#include "synthetic_version.hpp"

#include <fmt/format.h>

#include <cstring>
#include <fstream>

#include "base/digest.hpp"
#include "base/json.hpp"

namespace bench_install {

namespace {

using skerryclient_lib::Json;
namespace digest = skerryclient_lib::digest;

// A xorshift generator. The state must not start at zero, since shifts and XORs would keep it at
// zero for ever.
struct Rng {
    std::uint64_t s;
    std::uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    // Both ends are included: between(200, 16384) takes the remainder by 16185 and so yields 200
    // to 16384. `hi` must not be below `lo`.
    std::uint64_t between(std::uint64_t lo, std::uint64_t hi) { return lo + next() % (hi - lo + 1); }
};

struct Written {
    std::string sha1;
    std::uint64_t size;
};

// Writes `size` pseudo-random bytes, hashing them on the way.
Written write_blob(const std::filesystem::path& path, std::uint64_t size, Rng& rng) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    digest::Hasher hasher(digest::Algorithm::sha1);
    std::string block(64 * 1024, '\0');
    // Works in blocks of 64 KiB, so even the 26 MiB client JAR needs little memory, and the hash
    // covers exactly the bytes written.
    for (std::uint64_t left = size; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        for (std::size_t i = 0; i < n; i += 8) {
            const std::uint64_t v = rng.next();
            // The last word is cut to fit: 203 bytes take 26 draws, the last of which supplies
            // only 3 bytes.
            std::memcpy(block.data() + i, &v, std::min<std::size_t>(8, n - i));
        }
        out.write(block.data(), static_cast<std::streamsize>(n));
        hasher.update(std::string_view(block.data(), n));
        left -= n;
    }
    return {hasher.finish_hex(), size};
}

// Roughly the spread of a real asset index: mostly small textures and lang files, some sounds,
// a few music tracks.
std::uint64_t asset_size(Rng& rng) {
    // Out of 1000 rolls, 700 fall in the smallest class, 250 in the next, 45 in the third and 5 in
    // the largest. For 4000 assets that means about 20 files of 1 to 3 MiB.
    const auto roll = rng.next() % 1000;
    if (roll < 700) return rng.between(200, 16 * 1024);
    if (roll < 950) return rng.between(16 * 1024, 64 * 1024);
    if (roll < 995) return rng.between(64 * 1024, 512 * 1024);
    return rng.between(1024 * 1024, 3 * 1024 * 1024);
}

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

SyntheticVersion write_synthetic_version(const std::filesystem::path& dir, std::size_t assets, std::size_t libraries) {
    SyntheticVersion v;
    v.id = "bench-1.0";
    v.served = dir;
    v.assets = assets;
    v.libraries = libraries;
    Rng rng{0x9E3779B97F4A7C15ull};

    Json objects = Json::object();
    for (std::size_t i = 0; i < assets; ++i) {
        // The final name is the hash of the content, known only once the blob is written, so it is
        // written under a temporary name and then renamed.
        const auto tmp = dir / "staging.bin";
        auto w = write_blob(tmp, asset_size(rng), rng);
        const std::string path = fmt::format("/{}/{}", w.sha1.substr(0, 2), w.sha1);
        // The leading slash has to go, because joining `dir` with an absolute path would discard
        // `dir`.
        std::filesystem::create_directories((dir / path.substr(1)).parent_path());
        std::filesystem::rename(tmp, dir / path.substr(1));
        objects[fmt::format("minecraft/sounds/bench/{}.ogg", i)] = {{"hash", w.sha1}, {"size", w.size}};
        v.url_paths.push_back(path);
        v.total_bytes += w.size;
    }
    // This one string is written, hashed and measured, so the version JSON below matches the
    // served bytes.
    const std::string index = Json{{"objects", objects}}.dump();
    write_text(dir / "v1/packages/index/bench.json", index);
    v.index_bytes = index.size();
    v.url_paths.push_back("/v1/packages/index/bench.json");
    v.total_bytes += index.size();

    Json libs = Json::array();
    for (std::size_t i = 0; i < libraries; ++i) {
        // For i = 7 this gives org/bench/lib7/1.7/lib7-1.7.jar, the Maven path of the name
        // org.bench:lib7:1.7 below.
        const std::string rel = fmt::format("org/bench/lib{0}/1.{0}/lib{0}-1.{0}.jar", i);
        auto w = write_blob(dir / rel, rng.between(20 * 1024, 3 * 1024 * 1024), rng);
        libs.push_back({{"name", fmt::format("org.bench:lib{0}:1.{0}", i)},
                        {"downloads",
                         {{"artifact",
                           {{"path", rel},
                            {"sha1", w.sha1},
                            {"size", w.size},
                            {"url", "https://libraries.minecraft.net/" + rel}}}}}});
        v.url_paths.push_back("/" + rel);
        v.total_bytes += w.size;
    }
    auto client = write_blob(dir / "v1/objects/client/client.jar", 26 * 1024 * 1024, rng);
    v.url_paths.push_back("/v1/objects/client/client.jar");
    v.total_bytes += client.size;

    // The path of each URL in the version and the manifest matches a file below `dir`, so a server
    // rooted there can answer once the host is replaced.
    const Json version = {
        {"id", v.id},
        {"mainClass", "net.minecraft.client.main.Main"},
        {"assetIndex",
         {{"id", "bench"},
          {"sha1", digest::sha1_hex(index)},
          {"size", index.size()},
          {"url", "https://piston-meta.mojang.com/v1/packages/index/bench.json"}}},
        {"downloads",
         {{"client",
           {{"sha1", client.sha1},
            {"size", client.size},
            {"url", "https://piston-data.mojang.com/v1/objects/client/client.jar"}}}}},
        {"libraries", libs}};
    // Serialised once and kept, because the manifest's hash and size must describe exactly this
    // indented text.
    const std::string version_text = version.dump(2);
    write_text(dir / "v1/packages/version/bench-1.0.json", version_text);
    const Json manifest = {
        {"versions",
         Json::array({{{"id", v.id},
                       {"type", "release"},
                       {"url", "https://piston-meta.mojang.com/v1/packages/version/bench-1.0.json"},
                       {"sha1", digest::sha1_hex(version_text)},
                       {"size", version_text.size()}}})}};
    write_text(dir / "mc/game/version_manifest_v2.json", manifest.dump());
    return v;
}

}  // namespace bench_install
