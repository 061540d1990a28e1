// bench_transfer [runs]: the time from "cancel_transfer" to the command's answer, while a 12 MB
// file comes at about 2.5 MB/s from a loopback HTTPS fake: a resource pack through
// "install_modrinth_content", a modpack's .mrpack the same way, and the game's client JAR
// through "download_version" as the reference. Each cancel is pressed once 1 MB has been sent.
// Prints the median and the slowest of the runs (goal: under one second, like the game's).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "commands/dispatch.hpp"
#include "core/app_state.hpp"
#include "fakes/fake_server.hpp"
#include "fakes/modrinth_content_fake.hpp"
#include "support/fake_host.hpp"
#include "support/scratch_dir.hpp"
#include "support/random_bytes.hpp"
#include "support/zip_writer.hpp"
#include "synthetic_version.hpp"

namespace {

namespace stdfs = std::filesystem;
using skerryclient_lib::Json;
using skerry_test::random_bytes;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t kFileBytes = 12u << 20;
// At 64 KiB every 25 ms, the first 1 MiB takes 16 pieces, about 0.4 s, and the other 11 MiB would
// take 4.4 s more. A command that noticed the cancel only at the end of its transfer would
// therefore show a figure above four seconds.
constexpr std::size_t kCancelAfter = 1u << 20;
// 64 KiB every 25 ms: about 2.5 MB/s.
const skerry_test::Fault kSlowLink{.trickle_bytes = 64 * 1024, .trickle_every = 25ms};

// A launcher home for one round of measurements, in its own scratch directory, so that files left
// by an earlier round cannot shorten a later one. Members are destroyed in reverse order: `host`
// lets go of its state before `dir` goes.
struct Home {
    skerry_test::ScratchDir dir;
    std::shared_ptr<testing_support::FakeHost> host = testing_support::FakeHost::create(skerryclient_lib::ipc::invoke_dispatch);

    explicit Home(const Json& settings = Json::object()) {
        auto paths = skerryclient_lib::paths::AppPaths::for_root(dir.path() / "home");
        if (!paths.ensure()) std::exit(1);
        // The temporary stream closes at the end of this statement, so the settings are written
        // out before AppState is built on the same paths.
        std::ofstream(paths.settings_file) << settings.dump();
        skerryclient_lib::hardware::HardwareInfo hardware;
        hardware.total_memory_gb = 16;
        host->state().manage(std::make_shared<skerryclient_lib::AppState>(paths, hardware, dir.path() / "resources", 1));
    }
};

// Starts `command`, cancels once `server` has sent kCancelAfter bytes of `path`, and answers the
// seconds from the cancel to the command's answer.
double cancel_to_answer(Home& home, skerry_test::FakeServer& server, const std::string& path, const std::string& command,
                        const Json& args) {
    server.clear_log();
    // Progress is measured from this count, taken before the command starts, so bytes already
    // counted for the same path in earlier runs cannot trigger the cancel early.
    const std::size_t before = server.sent(path);
    auto pending = home.host->invoke(command, args);
    while (server.sent(path) < before + kCancelAfter) {
        // The 1 ms wait paces the polling and also catches a command that ends too soon. Without
        // it, a command that failed before 1 MiB was sent would leave this loop running for ever.
        if (pending.wait_for(1ms) == std::future_status::ready) {
            std::fprintf(stderr, "%s ended before the cancel: %s\n", command.c_str(), pending.get().text.c_str());
            std::exit(1);
        }
    }
    // The clock starts before the cancel is sent, so the figure includes the round trip of
    // "cancel_transfer" itself as well as the time the command needs to stop and answer.
    const auto pressed = Clock::now();
    home.host->invoke("cancel_transfer", Json::object()).get();
    const auto answer = pending.get();
    const double took = std::chrono::duration<double>(Clock::now() - pressed).count();
    // Only the exact cancel error counts. A command that completed, or failed for another reason,
    // gives no cancel time, so the whole benchmark stops instead of mixing that figure in.
    if (answer.ok || answer.error() != "Transfer cancelled") {
        std::fprintf(stderr, "%s was not cancelled: %s\n", command.c_str(), answer.text.c_str());
        std::exit(1);
    }
    return took;
}

struct Figures {
    double median, slowest;
};

// Takes its own copy, so sorting leaves the caller's runs in order. The list must not be empty.
// With 5 runs the median is index 2, the third smallest; with 4 it is also index 2, the upper of
// the two middle values.
Figures summary(std::vector<double> runs) {
    std::sort(runs.begin(), runs.end());
    return {runs[runs.size() / 2], runs.back()};
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, and the lower bound turns that, like a negative
    // count, into one run. summary() relies on there being at least one.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    // The game's own download, the reference.
    std::vector<double> game;
    {
        // The served directory is declared before the server, and the server before the endpoint
        // override, so they are taken down in the opposite order and the override never outlives
        // the server it points to.
        skerry_test::ScratchDir served;
        const auto version = bench_install::write_synthetic_version(served.path(), 0, 0);
        skerry_test::FakeServer fake;
        fake.serve_dir("", served.path());
        const std::string client = "/v1/objects/client/client.jar";
        // The same path string slows the download here and is counted in cancel_to_answer(), so
        // both apply to the one file under test.
        fake.fault(client, kSlowLink);
        skerry_test::EndpointsOverride endpoints(
            {{"gameMeta", fake.base_url()}, {"libraries", fake.base_url()}, {"assets", fake.base_url()}});
        for (int i = 0; i < runs; ++i) {
            Home home;
            game.push_back(cancel_to_answer(home, fake, client, "download_version", {{"versionId", version.id}}));
        }
    }

    // Content downloads: a resource pack and a modpack's .mrpack of the same size.
    std::vector<double> pack, mrpack;
    {
        skerry_test::ModrinthContentFake modrinth;
        modrinth.add_project(Json{{"id", "FaIth001"}, {"slug", "faithful"}, {"title", "Faithful"}});
        modrinth.add_release("FaIth001",
                             Json{{"id", "FvR1"}, {"version_number", "1.0"}, {"game_versions", {"1.21.1"}},
                                  {"loaders", {"minecraft"}}},
                             "Faithful.zip", random_bytes(kFileBytes, 1));
        modrinth.add_project(Json{{"id", "CoZy0001"}, {"slug", "cozy"}, {"title", "Cozy"}});
        // The index lists no files, so the pack asks for no further downloads of its own. The bulk
        // is the override entry below, whose random bytes do not compress, which keeps the archive
        // at about 12 MB.
        const Json index{{"formatVersion", 1}, {"game", "minecraft"}, {"versionId", "1"}, {"name", "Cozy"},
                         {"files", Json::array()}, {"dependencies", {{"minecraft", "1.21.1"}, {"fabric-loader", "0.16.10"}}}};
        modrinth.add_release("CoZy0001",
                             Json{{"id", "CR1"}, {"version_number", "1.0"}, {"game_versions", {"1.21.1"}}, {"loaders", {"fabric"}}},
                             "cozy.mrpack",
                             skerry_test::make_zip({{"modrinth.index.json", index.dump()},
                                                    {"overrides/big.bin", random_bytes(kFileBytes, 2)}}));
        const std::string pack_path = "/data/FaIth001/versions/FvR1/Faithful.zip";
        const std::string mrpack_path = "/data/CoZy0001/versions/CR1/cozy.mrpack";
        modrinth.cdn().fault(pack_path, kSlowLink);
        modrinth.cdn().fault(mrpack_path, kSlowLink);
        skerry_test::EndpointsOverride endpoints(modrinth.roles());
        const auto args = [](const std::string& slug, const std::string& type) {
            return Json{{"profileId", "p1"}, {"projectId", ""}, {"slug", slug}, {"contentType", type},
                        {"minecraftVersion", "1.21.1"}, {"modLoader", type == "modpack" ? Json("fabric") : Json(nullptr)}};
        };
        for (int i = 0; i < runs; ++i) {
            // The two content commands share one home within a round; the resource pack has
            // already answered its cancel before the modpack starts.
            Home home;
            pack.push_back(cancel_to_answer(home, modrinth.cdn(), pack_path, "install_modrinth_content",
                                            args("faithful", "resourcepack")));
            mrpack.push_back(cancel_to_answer(home, modrinth.cdn(), mrpack_path, "install_modrinth_content",
                                              args("cozy", "modpack")));
        }
    }

    std::printf("Cancel to answer, 12 MB file at about 2.5 MB/s, cancel after 1 MB, %d runs (median / slowest):\n", runs);
    for (const auto& [name, figures] : {std::pair{"game client JAR (download_version)", summary(game)},
                                       std::pair{"resource pack (install_modrinth_content)", summary(pack)},
                                       std::pair{"modpack .mrpack (install_modrinth_content)", summary(mrpack)}})
        std::printf("  %-44s %6.3f s / %6.3f s\n", name, figures.median, figures.slowest);
    // The game's median is the divisor: 0.30 s for a pack against 0.20 s for the game prints as
    // 1.5x.
    const Figures reference = summary(game);
    std::printf("  content against the game's median: %.1fx (resource pack), %.1fx (.mrpack)\n",
                summary(pack).median / reference.median, summary(mrpack).median / reference.median);
    return 0;
}
