// Installs the "performance-plus" preset (13 mods and their dependencies) from the loopback
// Modrinth fake with a delay on every answer, then replays the very same requests one after another
// with curl against the same fake. Prints both times, their ratio, the request count and how many
// requests were made more than once.
//
//     bench_mods [delay-ms]     (default 30)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "core/profiles.hpp"
#include "fakes/modrinth_fake.hpp"
#include "mods/mods_catalog_fake.hpp"
#include "mods/preset_install.hpp"
#include "support/scratch_dir.hpp"
#include "transfer/transfer_control.hpp"

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;
namespace sk = skerryclient_lib;

// Sets up a fake, a profile and a delay, times one preset install, then turns the fake's request
// logs into a curl config and times its replay. The endpoints override has to be in place before
// the install, and the profile has to exist because the install is given its id. The logs are
// copied into the list of URLs before the replay adds requests of its own, so the counts printed
// at the end describe the install alone.
int main(int argc, char** argv) {
    const int delay_ms = argc > 1 ? std::atoi(argv[1]) : 30;
    skerry_test::ScratchDir scratch;
    skerry_test::ModrinthFake modrinth;
    skerry_test::EndpointsOverride endpoints(modrinth.roles());
    mods_test::fill_preset_mods(modrinth, {.preset = "performance-plus", .minecraft = "1.21.1"});
    // Set once the fake is filled and not changed afterwards, so the install and the replay wait
    // equally long for each answer.
    modrinth.set_delay(std::chrono::milliseconds(delay_ms));

    auto paths = sk::paths::AppPaths::for_root(scratch / "root");
    if (!paths.ensure()) return 1;
    sk::profiles::NewProfile request;
    request.name = "Bench";
    request.version = "1.21.1";
    request.java_path = "java";
    request.memory = 2048;
    request.mod_loader = "fabric";
    auto profile = sk::profiles::create(paths, request);
    if (!profile) return 1;

    // The clock starts after the profile is created, so only the install is measured.
    const auto start = Clock::now();
    auto result = sk::mods::install_preset(paths, profile->id, "performance-plus", "1.21.1", "fabric");
    const double ours = std::chrono::duration<double>(Clock::now() - start).count();
    if (!result) {
        std::fprintf(stderr, "install failed: %s\n", result.error().chain().c_str());
        return 1;
    }

    // Every request in the order it was made, by server.
    std::vector<std::pair<std::string, std::string>> sent;  // (time-ordered key, url)
    // Counts per full URL with its query, so the same path with different parameters is a
    // different request.
    std::map<std::string, int> times;
    // Keyed by remote port: requests sent over one kept-alive connection share a port and add one
    // entry, so the size of the map gives the connection figure.
    std::map<int, int> connections;
    auto collect = [&](const skerry_test::FakeServer& server) {
        for (const auto& r : server.requests()) {
            ++connections[r.remote_port];
            const std::string url = server.base_url() + r.path + (r.query.empty() ? "" : "?" + r.query);
            // Both halves hold the URL and nothing sorts the list, so the replay follows each
            // server's log in turn: api, then cdn, then maven.
            sent.push_back({url, url});
            ++times[url];
        }
    };
    collect(modrinth.api);
    collect(modrinth.cdn);
    collect(modrinth.maven);
    int repeated = 0;
    // Adds only the surplus: a URL asked for 3 times adds 2, and one asked for once adds nothing.
    for (const auto& [url, n] : times) repeated += n > 1 ? n - 1 : 0;

    const stdfs::path config = scratch / "replay.cfg";
    {
        // The inner block closes the stream, so the whole config is on disk before curl reads it.
        std::ofstream cfg(config);
        // Repeated URLs stay in the list, so curl makes as many requests as the install did.
        for (const auto& [key, url] : sent) cfg << "url = \"" << url << "\"\noutput = \"/dev/null\"\n";
    }
    modrinth.api.clear_log();
    // Without --parallel curl works through the list one transfer at a time, and it can reuse
    // connections because a single process makes them all.
    const std::string command = "curl --silent --show-error --fail --cacert '" + skerry_test::test_ca_file() +
                                "' -A 'SkerryClient/1.3.14 (contact: local launcher)' -K '" +
                                config.string() + "'";
    const auto replay_start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "replay failed\n");
        return 1;
    }
    const double replay = std::chrono::duration<double>(Clock::now() - replay_start).count();

    std::printf("delay per answer:            %d ms\n", delay_ms);
    std::printf("mods installed:              %zu (skipped %zu)\n", (*result)["installed"].size(),
                (*result)["skipped"].size());
    std::printf("requests:                    %zu (made more than once: %d)\n", sent.size(), repeated);
    std::printf("connections:                 %zu\n", connections.size());
    std::printf("(a) install_preset:          %8.3f s\n", ours);
    std::printf("(b) curl replay, sequential: %8.3f s\n", replay);
    std::printf("ratio a/b:                   %.3f (target <= 1.1)\n", ours / replay);
    return 0;
}
