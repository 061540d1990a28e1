// bench_install [assets] [libraries]: installs a synthetic version through the real
// "download_version" command from a loopback HTTPS fake (run in a child process, so the memory
// figure is the install's alone), and compares it with curl fetching and sha1sum hashing the same
// files; then a cold and a warm "verify_profile_integrity" against sha1sum of the installed files.
//
// bench_install --round-trip [ms] [assets] [libraries]: the same install with the
// "downloadConcurrency" setting at 8 and at 32, and curl --parallel-max 8, both straight from the
// fake and through a relay that adds the round-trip time (30 ms by default) to every exchange.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "commands/dispatch.hpp"
#include "core/app_state.hpp"
#include "fakes/fake_server.hpp"
#include "forked_server.hpp"
#include "support/fake_host.hpp"
#include "relay.hpp"
#include "synthetic_version.hpp"

namespace {

namespace stdfs = std::filesystem;
using skerryclient_lib::Json;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// ru_maxrss is a high-water mark in KiB on Linux, so it can rise but not fall. RUSAGE_SELF leaves
// child processes out, which keeps the forked server out of the figure.
double peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The time includes starting the shell. A non-zero status ends the benchmark, since the time of a
// command that gave up early can't be compared with anything.
double timed_shell(const std::string& command) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return seconds_since(start);
}

// Blocks on the future until the command has answered, so a clock read before and after this call
// covers the whole command. An error ends the process, so callers use the answer without checking
// `ok`.
testing_support::Answer call(testing_support::FakeHost& host, const std::string& command, const Json& args) {
    auto answer = host.invoke(command, args).get();
    if (!answer.ok) {
        std::fprintf(stderr, "%s failed: %s\n", command.c_str(), answer.error().c_str());
        std::exit(1);
    }
    return answer;
}

}  // namespace

// A cold verify reads from disk: drop the page cache first where we may (root only).
static bool drop_page_cache() {
    ::sync();
    // Without root the stream does not open, and the false result makes main label the cold
    // figures as read from the page cache.
    std::ofstream drop("/proc/sys/vm/drop_caches");
    if (!drop) return false;
    // The value 3 drops the page cache together with cached directory entries and inodes. Dirty
    // pages can't be dropped, which is why the sync comes first.
    drop << "3\n";
    // The stream buffers the text, so the kernel sees it only at the flush. Without it a refused
    // write would not yet show in the returned state.
    drop.flush();
    return static_cast<bool>(drop);
}

// One fresh install through the command, with the setting at `concurrency`.
double timed_install(const stdfs::path& scratch, const std::string& version_id, int concurrency, const std::string& tag) {
    // Each install gets its own home and game folder and deletes both at the end. That makes every
    // call a full download and lets the caller use the same tag again at the next round-trip time.
    auto paths = skerryclient_lib::paths::AppPaths::for_root(scratch / ("home-" + tag));
    if (!paths.ensure()) std::exit(1);
    const auto game = scratch / ("game-" + tag);
    // The temporary stream closes at the end of this statement, so the settings are complete on
    // disk before AppState is built and the command runs.
    std::ofstream(paths.settings_file)
        << Json{{"gameDirectory", game.string()}, {"downloadConcurrency", concurrency}}.dump();
    skerryclient_lib::hardware::HardwareInfo hardware;
    hardware.total_memory_gb = 16;
    auto state = std::make_shared<skerryclient_lib::AppState>(paths, hardware, scratch / "resources", 1);
    auto host = testing_support::FakeHost::create(skerryclient_lib::ipc::invoke_dispatch);
    host->state().manage(state);
    // Building the state and the host lies before the clock and deleting the folders after it, so
    // only the command itself is measured.
    const auto start = Clock::now();
    call(*host, "download_version", {{"versionId", version_id}});
    const double took = seconds_since(start);
    stdfs::remove_all(game);
    stdfs::remove_all(scratch / ("home-" + tag));
    return took;
}

// Fetches the same files with curl alone, without hashing them. Each entry of `url_paths` starts
// with a slash, so it can be appended both to `base` for the URL and to the output folder for the
// file name.
double timed_curl(const stdfs::path& scratch, const bench_install::SyntheticVersion& version, const std::string& base,
                  const std::string& ca, int parallel) {
    const auto out = scratch / "curl-rt";
    {
        // The enclosing block closes the stream, and thereby flushes it, before curl reads the
        // file.
        std::ofstream cfg(scratch / "curl-rt.cfg");
        for (const auto& p : version.url_paths)
            cfg << "url = \"" << base << p << "\"\noutput = \"" << out.string() << p << "\"\n";
    }
    const double took = timed_shell("curl --parallel --parallel-max " + std::to_string(parallel) +
                                    " --silent --no-progress-meter --show-error --fail --create-dirs --cacert '" + ca +
                                    "' -K '" + (scratch / "curl-rt.cfg").string() + "'");
    // Deleted after the time is taken, so the next call starts from an empty folder and the
    // cleanup is not counted.
    stdfs::remove_all(out);
    return took;
}

int round_trip_main(int argc, char** argv) {
    // argv[1] is the flag itself, so the positional values start at index 2.
    const int rtt_ms = argc > 2 ? std::stoi(argv[2]) : 30;
    const std::size_t assets = argc > 3 ? std::stoul(argv[3]) : 1200;
    const std::size_t libraries = argc > 4 ? std::stoul(argv[4]) : 40;
    // The process id keeps two benchmarks running at once out of each other's files. The
    // remove_all clears what an earlier process with the same id may have left.
    const stdfs::path scratch = stdfs::temp_directory_path() / ("skerry-bench-rtt-" + std::to_string(::getpid()));
    stdfs::remove_all(scratch);
    std::printf("writing a synthetic version: %zu assets, %zu libraries, a client JAR\n", assets, libraries);
    const auto version = bench_install::write_synthetic_version(scratch / "served", assets, libraries);
    const std::string ca = skerry_test::test_ca_file();
    // The fork happens here, before the loop starts relays and hosts. A forked child keeps only
    // the calling thread, so a lock held by another thread at that moment would stay locked in it.
    bench::ForkedServer server([&](skerry_test::FakeServer& fake) { fake.serve_dir("", scratch / "served"); });
    const std::string& base = server.base_url();
    const int server_port = server.port();

    struct Row {
        int rtt;
        double ours8, ours32, curl8;
    };
    std::vector<Row> rows;
    // The direct pass must come first: the summary below takes rows.front() as the 0 ms row and
    // rows.back() as the distant one.
    for (int rtt : {0, rtt_ms}) {
        // Stays null in the direct pass. It is declared before `endpoints`, so it is destroyed
        // after it, and in each pass the relay's threads are joined before the server is stopped.
        std::unique_ptr<bench_install::Relay> relay;
        std::string target = base;
        if (rtt > 0) {
            relay = std::make_unique<bench_install::Relay>(server_port, std::chrono::milliseconds(rtt));
            target = "https://127.0.0.1:" + std::to_string(relay->port());
        }
        // Lives until the end of the pass, so both installs run with the same three endpoints, and
        // curl is given the same `target`.
        skerry_test::EndpointsOverride endpoints({{"gameMeta", target}, {"libraries", target}, {"assets", target}});
        Row row{rtt, 0, 0, 0};
        row.ours8 = timed_install(scratch, version.id, 8, "8");
        row.ours32 = timed_install(scratch, version.id, 32, "32");
        row.curl8 = timed_curl(scratch, version, target, ca, 8);
        std::printf("round trip %3d ms: ours at 8 %7.3f s, ours at 32 %7.3f s, curl --parallel-max 8 %7.3f s\n", rtt,
                    row.ours8, row.ours32, row.curl8);
        // Shows each row as soon as it is measured, also when the output goes to a pipe or a file.
        std::fflush(stdout);
        rows.push_back(row);
    }
    server.stop();
    stdfs::remove_all(scratch);
    const Row& far = rows.back();
    // Below 1 means that the install was faster: 4 s against 5 s for curl prints 0.80.
    std::printf("at %d ms: ours at 8 / curl at 8 = %.2f (target at most 1.0)\n", far.rtt, far.ours8 / far.curl8);
    std::printf("at %d ms: ours at 32 / ours at 8 = %.2f (target at most 0.5)\n", far.rtt, far.ours32 / far.ours8);
    std::printf("at 0 ms: ours at 8 / curl at 8 = %.2f\n", rows.front().ours8 / rows.front().curl8);
    return 0;
}

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--round-trip") return round_trip_main(argc, argv);
    const std::size_t assets = argc > 1 ? std::stoul(argv[1]) : 4000;
    const std::size_t libraries = argc > 2 ? std::stoul(argv[2]) : 40;
    const stdfs::path scratch = stdfs::temp_directory_path() / ("skerry-bench-install-" + std::to_string(::getpid()));
    stdfs::remove_all(scratch);

    std::printf("writing a synthetic version: %zu assets, %zu libraries, a client JAR\n", assets, libraries);
    const auto version = bench_install::write_synthetic_version(scratch / "served", assets, libraries);
    std::printf("  %.1f MB in %zu files, asset index %.0f KiB\n", static_cast<double>(version.total_bytes) / 1e6,
                version.url_paths.size(), static_cast<double>(version.index_bytes) / 1024.0);

    const std::string ca = skerry_test::test_ca_file();  // made before the fork, shared by both sides
    bench::ForkedServer server([&](skerry_test::FakeServer& fake) { fake.serve_dir("", scratch / "served"); });
    const std::string& base = server.base_url();

    double install_s = 0, curl_s = 0, cold_s = 0, warm_s = 0, sha1sum_s = 0, rss_before = 0, rss_after = 0;
    bool dropped_caches = false;
    {
        // The overrides, the state and the host all live in this block, so they are gone before
        // the server is stopped and the scratch folder removed.
        skerry_test::EndpointsOverride endpoints({{"gameMeta", base}, {"libraries", base}, {"assets", base}});
        auto paths = skerryclient_lib::paths::AppPaths::for_root(scratch / "home");
        if (!paths.ensure()) return 1;
        std::ofstream(paths.settings_file) << Json{{"gameDirectory", (scratch / "game").string()}}.dump();
        skerryclient_lib::hardware::HardwareInfo hardware;
        hardware.total_memory_gb = 16;
        auto state = std::make_shared<skerryclient_lib::AppState>(paths, hardware, scratch / "resources", 1);
        auto host = testing_support::FakeHost::create(skerryclient_lib::ipc::invoke_dispatch);
        host->state().manage(state);

        // The baseline for the second reading. As the peak never falls, an install that needs less
        // than an earlier step did shows no increase at all.
        rss_before = peak_rss_mib();
        auto start = Clock::now();
        call(*host, "download_version", {{"versionId", version.id}});
        install_s = seconds_since(start);
        rss_after = peak_rss_mib();

        {
            std::ofstream cfg(scratch / "curl.cfg");
            for (const auto& p : version.url_paths)
                cfg << "url = \"" << base << p << "\"\noutput = \"" << (scratch / "curl").string() << p << "\"\n";
        }
        // The `&&` lets sha1sum start only after curl has succeeded, so figure (b) is fetching
        // plus hashing one after the other. Null-separated names pass through xargs unchanged.
        curl_s = timed_shell("curl --parallel --parallel-max 8 --silent --no-progress-meter --show-error --fail --create-dirs --cacert '" +
                             ca + "' -K '" + (scratch / "curl.cfg").string() + "' && find '" +
                             (scratch / "curl").string() + "' -type f -print0 | xargs -0 sha1sum > /dev/null");

        const std::string game = (scratch / "game").string();
        // The cache is dropped here and again before the verify, because otherwise sha1sum would
        // bring in the very pages that the cold verify is meant to read from disk.
        dropped_caches = drop_page_cache();
        sha1sum_s = timed_shell("find '" + game + "/versions' '" + game + "/libraries' '" + game +
                                "/assets' -type f -print0 | xargs -0 sha1sum > /dev/null");
        drop_page_cache();
        start = Clock::now();
        auto cold = call(*host, "verify_profile_integrity", {{"versionId", version.id}});
        cold_s = seconds_since(start);
        // A warm check takes milliseconds: the median of several runs steadies the figure.
        const char* runs_env = std::getenv("SKERRY_BENCH_WARM_RUNS");
        // At least one run is forced, because the median below indexes into `warm_times` and the
        // integrity check reads the last warm answer.
        const std::size_t warm_runs = std::max<std::size_t>(1, runs_env ? std::stoul(runs_env) : 9);
        std::vector<double> warm_times;
        testing_support::Answer warm;
        for (std::size_t i = 0; i < warm_runs; ++i) {
            start = Clock::now();
            // Uses the same host and state as the cold call, with no cache dropped in between;
            // that is what makes these runs warm.
            warm = call(*host, "verify_profile_integrity", {{"versionId", version.id}});
            warm_times.push_back(seconds_since(start));
        }
        std::ranges::sort(warm_times);
        // With the default of 9 runs this is index 4, the fifth of the sorted times. An even count
        // takes the upper of the two middle values.
        warm_s = warm_times[warm_times.size() / 2];
        // The time of a verify that found the install broken would be meaningless, so both answers
        // must say playable. On this early return the destructor of `server` still stops the
        // child.
        if (!cold.value()["isPlayable"].get<bool>() || !warm.value()["isPlayable"].get<bool>()) {
            std::fprintf(stderr, "the installed version did not verify\n");
            return 1;
        }
        std::printf("  verified %llu files\n", cold.value()["totalFiles"].get<unsigned long long>());
    }
    server.stop();
    // Only the presence of the variable counts, so even an empty value keeps the files.
    if (std::getenv("SKERRY_BENCH_KEEP"))
        std::printf("kept %s\n", scratch.c_str());
    else
        stdfs::remove_all(scratch);

    std::printf("(a) download_version:                 %8.3f s\n", install_s);
    std::printf("(b) curl --parallel-max 8 + sha1sum:  %8.3f s\n", curl_s);
    std::printf("(c) cold verify_profile_integrity:    %8.3f s   sha1sum of the same files: %.3f s\n", cold_s,
                sha1sum_s);
    std::printf("(d) warm verify_profile_integrity:    %8.3f s   (median)\n", warm_s);
    std::printf("cold runs read from %s\n", dropped_caches ? "disk (page cache dropped before each)"
                                                           : "the page cache (dropping it needs root)");
    std::printf("peak resident memory: %.1f MiB before the install, %.1f MiB after it\n", rss_before, rss_after);
    std::printf("ratio a/b (install / curl+sha1sum): %.3f\n", install_s / curl_s);
    std::printf("ratio c/sha1sum (cold verify):      %.3f\n", cold_s / sha1sum_s);
    // With a warm time of 0.012 s and a cold one of 2.4 s this prints 12.0 ms and 0.50 %.
    std::printf("warm verify: %.1f ms (%.2f %% of cold)\n", warm_s * 1000.0, 100.0 * warm_s / cold_s);
    return 0;
}
