// Prefetches a generated 24-file quick-start pack (files of 1 to 8 MB) from the loopback Modrinth
// fake with a delay on every answer, then fetches the same files with curl --parallel-max 4 from
// the same fake. Runs each side several times, alternating, and prints the medians and their
// ratio. The prefetch's figure includes its release look-ups (one API request per mod); curl only
// fetches the files.
//
//     bench_quickstart [delay-ms] [runs]     (defaults 30 and 3)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "fakes/modrinth_fake.hpp"
#include "mods/mod_paths.hpp"
#include "mods/quickstart.hpp"
#include "support/scratch_dir.hpp"
#include "transfer/transfer_control.hpp"

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;
namespace sk = skerryclient_lib;

namespace {

// Fills the fake with generated mods once, then measures the prefetch and curl in turn inside one
// loop. The slug "bench-mod-N" ties the parts together: it names the project, the jar, the entry
// in the pending list and the file looked for after each prefetch. Before each run the output of
// both sides and the transfer counters are cleared, so that no run profits from an earlier one.
// Both sides add their times to vectors, and the medians are taken after the last run.
constexpr std::size_t kFiles = 24;

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty. For an
// even count it returns the upper of the two middle values: 1, 2, 3, 4 gives 3.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int delay_ms = argc > 1 ? std::atoi(argv[1]) : 30;
    // At least one run, because median() needs a value; atoi turns text that is not a number into
    // 0, which becomes 1.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    skerry_test::ScratchDir scratch;
    skerry_test::ModrinthFake modrinth;
    skerry_test::EndpointsOverride endpoints(modrinth.roles());

    std::mt19937_64 rng(24);
    // Both bounds are included: 1,048,576 to 8,388,608 bytes.
    std::uniform_int_distribution<std::size_t> size_of(1u << 20, 8u << 20);
    sk::Json mods = sk::Json::array();
    std::vector<std::string> file_urls;
    std::uint64_t total_bytes = 0;
    for (std::size_t i = 0; i < kFiles; ++i) {
        const std::string slug = "bench-mod-" + std::to_string(i);
        std::string bytes(size_of(rng), '\0');
        // Unlike a loop over whole words, this fills the tail too: for 1,048,579 bytes the last
        // step starts at 1,048,576 and copies 3.
        for (std::size_t k = 0; k < bytes.size(); k += 8) {
            const auto word = rng();
            std::memcpy(bytes.data() + k, &word, std::min<std::size_t>(8, bytes.size() - k));
        }
        total_bytes += bytes.size();
        modrinth.add_project(skerry_test::modrinth_project("P-" + slug, slug, slug));
        const sk::Json served =
            modrinth.add_version(skerry_test::modrinth_version("v-" + slug, "P-" + slug, "1.0.0",
                                                               slug + ".jar", "1.21.4", "fabric"),
                                 bytes);
        // Keeps only the path of the served URL and puts the fake's CDN address in front, so curl,
        // which knows nothing of the endpoints override, reaches the same server.
        file_urls.push_back(modrinth.cdn.base_url() +
                            skerry_test::ModrinthFake::path_of(served["files"][0]["url"].get<std::string>()));
        mods.push_back({{"slug", slug}, {"versionId", "v-" + slug}});
    }
    // Set after the fake is filled and left alone, so it applies to both sides in all runs.
    modrinth.set_delay(std::chrono::milliseconds(delay_ms));

    auto paths = sk::paths::AppPaths::for_root(scratch.path() / "root");
    if (!paths.ensure()) return 1;
    const stdfs::path game = paths.profiles_dir / "bench" / "game";
    // Made once outside the loop, so setting up the client is not part of any measured time.
    auto client = sk::mods::modrinth_client();
    if (!client) return 1;
    const std::vector<sk::Json> pending(mods.begin(), mods.end());

    std::ofstream cfg(scratch.path() / "curl.cfg");
    for (std::size_t i = 0; i < file_urls.size(); ++i)
        cfg << "url = \"" << file_urls[i] << "\"\noutput = \"" << (scratch.path() / "curl").string() << "/f"
            << i << ".jar\"\n";
    // The stream lives until the end of main, so it must be closed here for the last buffered
    // lines to reach curl.
    cfg.close();
    const std::string curl =
        "curl --parallel --parallel-max 4 --silent --no-progress-meter --show-error --fail --create-dirs "
        "--cacert '" +
        skerry_test::test_ca_file() + "' -K '" + (scratch.path() / "curl.cfg").string() + "'";

    std::vector<double> ours, theirs;
    for (int run = 0; run < runs; ++run) {
        std::error_code ec;
        // With an error code these calls report failure instead of throwing; in the first run
        // there is nothing to remove yet.
        stdfs::remove_all(game, ec);
        stdfs::remove_all(scratch.path() / "curl", ec);
        // The byte check below compares with the total of a single run, so the counter must not
        // carry over from the run before.
        sk::transfer_control::reset();
        std::size_t reports = 0;
        const auto start = Clock::now();
        sk::mods::run_quick_start_prefetch(*client, paths, game, "1.21.4", "fabric", pending,
                                           [&](const std::string&, std::uint8_t) { ++reports; });
        ours.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        std::size_t placed = 0;
        for (std::size_t i = 0; i < kFiles; ++i)
            if (stdfs::exists(game / "mods" / ("bench-mod-" + std::to_string(i) + ".jar"))) ++placed;
        // Checks the names and the bytes: all 24 jars must exist, and the counter must match the
        // generated total exactly. Either one being off ends the benchmark, as the time would not
        // stand for the full work.
        if (placed != kFiles || sk::transfer_control::DOWNLOADED_BYTES.load() != total_bytes) {
            std::fprintf(stderr, "prefetch placed %zu of %zu files\n", placed, kFiles);
            return 1;
        }

        // Running curl right after the prefetch in each run spreads a slow spell of the machine
        // over both sides.
        const auto curl_start = Clock::now();
        if (std::system(curl.c_str()) != 0) {
            std::fprintf(stderr, "curl failed\n");
            return 1;
        }
        theirs.push_back(std::chrono::duration<double>(Clock::now() - curl_start).count());
        std::printf("run %d: prefetch %.3f s (%zu reports), curl --parallel-max 4 %.3f s\n", run + 1,
                    ours.back(), reports, theirs.back());
    }
    std::printf("%zu files, %.1f MB, %d ms per request\n", kFiles, static_cast<double>(total_bytes) / 1e6,
                delay_ms);
    std::printf("median: prefetch %.3f s, curl %.3f s\n", median(ours), median(theirs));
    // Divides the two medians, which may come from different runs; it is not the median of the
    // ratios of each run.
    std::printf("ratio prefetch / curl: %.2f (target at most 1.2)\n", median(ours) / median(theirs));
    return 0;
}
