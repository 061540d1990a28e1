#pragma once
// The asset step of an install: a shared queue of objects drained by up to 8 workers, each with
// its own HTTP connection, and the first error any of them met.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "base/http.hpp"
#include "base/result.hpp"
#include "minecraft/version_json.hpp"

namespace skerryclient_lib::minecraft {

struct AssetQueue {
    std::vector<AssetObject> objects;
    std::atomic<std::size_t> next{0};

    std::optional<AssetObject> take() {
        std::size_t i = next.fetch_add(1);
        if (i >= objects.size()) return std::nullopt;
        return objects[i];
    }
};

struct FirstError {
    std::mutex mutex;
    std::optional<Error> error;
    void offer(Error e) {
        std::lock_guard lock(mutex);
        if (!error) error = std::move(e);
    }
};

// The body of one worker: takes objects until the queue is empty or a download fails.
void install_assets(http::Client& client, AssetQueue& queue, FirstError& first_error,
                    const std::filesystem::path& game_dir);

// Starts min(objects, 8) workers and waits for them; the first error, if any.
Result<void> download_assets(std::vector<AssetObject> missing, const std::filesystem::path& game_dir,
                             const http::ClientOptions& options);

// "/{first two}/{hash}" on the asset host.
std::string asset_url(std::string_view hash);

}  // namespace skerryclient_lib::minecraft
