#include "minecraft/asset_workers.hpp"

#include <algorithm>
#include <system_error>
#include <thread>

#include "config/endpoints.hpp"
#include "minecraft/download.hpp"
#include "minecraft/library_paths.hpp"
#include "transfer/transfer_control.hpp"

namespace skerryclient_lib::minecraft {

namespace {
constexpr std::size_t kMaxWorkers = 8;
}

std::string asset_url(std::string_view hash) {
    std::string path = "/";
    if (hash.size() >= 2) path.append(hash.substr(0, 2));
    path += '/';
    path.append(hash);
    return endpoints::url("assets", path);
}

void install_assets(http::Client& client, AssetQueue& queue, FirstError& first_error,
                    const std::filesystem::path& game_dir) {
    while (auto object = queue.take()) {
        auto done = ensure_download_url(client, asset_url(object->hash), object->hash, object->size,
                                        asset_path(game_dir, object->hash));
        if (!done) {
            first_error.offer(std::move(done.error()));
            return;
        }
    }
}

Result<void> download_assets(std::vector<AssetObject> missing, const std::filesystem::path& game_dir,
                             const http::ClientOptions& options) {
    AssetQueue queue;
    queue.objects = std::move(missing);
    FirstError first_error;
    const std::size_t workers = std::min(std::max<std::size_t>(queue.objects.size(), 1), kMaxWorkers);
    {
        std::vector<std::jthread> threads;
        threads.reserve(workers);
        for (std::size_t i = 0; i < workers; ++i) {
            try {
                threads.emplace_back(transfer_control::carried([&] {
                    http::Client client(options);
                    install_assets(client, queue, first_error, game_dir);
                }));
            } catch (const std::system_error& e) {
                // The workers already running drain the queue; with none, the system's reason is the answer.
                if (threads.empty()) return fail(Error::os(e.code()));
                break;
            }
        }
    }
    if (first_error.error) return fail("A Minecraft asset failed to download", std::move(*first_error.error));
    return {};
}

}  // namespace skerryclient_lib::minecraft
