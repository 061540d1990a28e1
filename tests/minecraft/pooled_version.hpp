/*
 * Lets a test of parallel downloads compare the highest number of overlapping requests, peak(),
 * with the limit it expects. The constructor works from the leaves up, because each document
 * carries the sha1 and size of what it refers to: assets before the index, index, client and
 * libraries before the version, and the version before the manifest. Files pass through serve(),
 * whose handler does the counting and waiting. The version document and the manifest are
 * registered directly, so they are neither delayed nor counted.
 */
#pragma once
// A generated game version of many small files, each answered after a delay, served by a fake
// that counts how many requests it holds at once.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/digest.hpp"
#include "base/json.hpp"
#include "fakes/fake_server.hpp"

namespace skerry_test::minecraft {

using skerryclient_lib::Json;

inline constexpr const char* kPooledVersion = "9.9-pool";

// A version of `libraries` JARs and `assets` objects; every file answers after `delay`, and the
// server counts how many requests it holds at once.
class PooledVersion {
public:
    PooledVersion(std::size_t libraries, std::size_t assets, std::chrono::milliseconds delay) : delay_(delay) {
        const std::string base = server_.base_url();
        override_ = std::make_unique<skerry_test::EndpointsOverride>(
            std::map<std::string, std::string>{{"gameMeta", base}, {"libraries", base}, {"assets", base}});
        Json objects = Json::object();
        for (std::size_t i = 0; i < assets; ++i) {
            // The number makes each body unique, and with it the hash and the request path. Equal
            // bodies would share one route and one stored object.
            const std::string body = "asset " + std::to_string(i);
            const std::string hash = skerryclient_lib::digest::sha1_hex(body);
            objects["minecraft/file" + std::to_string(i)] = {{"hash", hash}, {"size", body.size()}};
            serve("/" + hash.substr(0, 2) + "/" + hash, body);
            asset_paths_.push_back("/" + hash.substr(0, 2) + "/" + hash);
        }
        // Kept as a string so that the bytes served are the same ones hashed and measured for
        // assetIndex below.
        const std::string index = Json{{"objects", objects}}.dump();
        serve("/index.json", index);
        const std::string jar = "client jar bytes";
        serve("/client.jar", jar);
        Json libs = Json::array();
        for (std::size_t i = 0; i < libraries; ++i) {
            const std::string body = "library " + std::to_string(i);
            // Library 3 gets com/example/lib3/1.0/lib3-1.0.jar. The same text is used for the
            // artifact path, the end of its URL and, with a leading slash, the route.
            const std::string path = "com/example/lib" + std::to_string(i) + "/1.0/lib" + std::to_string(i) + "-1.0.jar";
            libs.push_back({{"name", "com.example:lib" + std::to_string(i) + ":1.0"},
                            {"downloads",
                             {{"artifact",
                               {{"path", path},
                                {"url", "https://libraries.minecraft.net/" + path},
                                {"sha1", skerryclient_lib::digest::sha1_hex(body)},
                                {"size", body.size()}}}}}});
            serve("/" + path, body);
            library_paths_.push_back("/" + path);
        }
        // The URLs name the public hosts, while the routes above hold only their paths; the
        // override leads requests to the fake. The client and index paths here must match those
        // passed to serve().
        Json version = {
            {"id", kPooledVersion},
            {"type", "release"},
            {"mainClass", "net.minecraft.client.main.Main"},
            {"assets", "pool"},
            {"assetIndex",
             {{"id", "pool"},
              {"url", "https://piston-meta.mojang.com/index.json"},
              {"sha1", skerryclient_lib::digest::sha1_hex(index)},
              {"size", index.size()},
              {"totalSize", 1}}},
            {"downloads",
             {{"client",
               {{"url", "https://piston-data.mojang.com/client.jar"},
                {"sha1", skerryclient_lib::digest::sha1_hex(jar)},
                {"size", jar.size()}}}}},
            {"libraries", libs},
        };
        // Serialised once, so the manifest's digest and size describe exactly the text that is
        // served.
        const std::string text = version.dump();
        server_.serve_text("/v.json", text, "application/json");
        server_.serve_json("/mc/game/version_manifest_v2.json",
                           Json{{"versions", Json::array({{{"id", kPooledVersion},
                                                           {"type", "release"},
                                                           {"url", "https://piston-meta.mojang.com/v.json"},
                                                           {"sha1", skerryclient_lib::digest::sha1_hex(text)},
                                                           {"size", text.size()}}})}});
    }

    void serve(const std::string& path, std::string body) {
        // The body is captured by value because the handler runs long after serve() has returned.
        // Capturing this ties the handler to the counters of this object.
        server_.route("GET", path, [this, body](const skerry_test::RecordedRequest&) {
            // The count includes this request: if one is already being held, now is 2. Keeping it
            // in a local means later changes by other threads do not alter what is compared.
            const int now = ++in_flight_;
            {
                // Comparing and storing must be one step, or a thread with a smaller count could
                // overwrite a higher peak.
                std::lock_guard lock(mutex_);
                peak_ = std::max(peak_, now);
            }
            // Holding the request open is what lets parallel requests overlap and be seen. The
            // mutex is already released, so handlers wait side by side and not in turn.
            std::this_thread::sleep_for(delay_);
            // Counted down before the reply is returned, so a client that waits for this answer
            // before its next request never has both counted.
            --in_flight_;
            return skerry_test::reply(200, body, "application/octet-stream");
        });
    }

    // The highest count since construction; it is not reset between installs. The lock is needed
    // because handlers may be writing at the same time.
    int peak() {
        std::lock_guard lock(mutex_);
        return peak_;
    }
    FakeServer& server() { return server_; }
    const std::vector<std::string>& libraries() const { return library_paths_; }
    const std::vector<std::string>& assets() const { return asset_paths_; }

private:
    std::chrono::milliseconds delay_;
    FakeServer server_;
    std::unique_ptr<skerry_test::EndpointsOverride> override_;
    std::atomic<int> in_flight_{0};
    std::mutex mutex_;
    int peak_ = 0;
    // Request paths with their leading slash, in order of creation, so a test can compare them
    // with what the server received.
    std::vector<std::string> library_paths_, asset_paths_;
};

}  // namespace skerry_test::minecraft
