// Launch overhead: "launch_game"'s body up to the game's main class running, against
// `java -cp <same class path> <main class>` started directly, measured in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/digest.hpp"
#include "base/process.hpp"
#include "core/app_state.hpp"
#include "core/profiles.hpp"
#include "launch/launch_sequence.hpp"

using namespace skerryclient_lib;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The last, partly filled read sets the stream's fail state but still reports its bytes through
// gcount(), so the loop appends them before it ends.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::string s;
    char buf[65536];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) s.append(buf, static_cast<std::size_t>(in.gcount()));
    return s;
}

void write(const fs::path& p, const std::string& s) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << s;
}

// Returns milliseconds since `start`, or -1 if the marker has not appeared after 60 s. The caller
// takes `start` before launching, so starting the process is included. The sleep between checks
// limits the precision to about a millisecond.
double wait_for(const fs::path& marker, Clock::time_point start) {
    while (!fs::exists(marker)) {
        if (Clock::now() - start > std::chrono::seconds(60)) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes a copy to sort and needs at least one value, which the lower limit on `runs` ensures.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    int libraries = 0;
    // The bound guarantees that argv[i + 1] exists, so an option given last without a value is
    // ignored.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
        if (std::string(argv[i]) == "--libraries") libraries = std::max(0, std::atoi(argv[i + 1]));
    }

    const fs::path root = fs::temp_directory_path() / ("skerry-bench-launch-" + std::to_string(::getpid()));
    fs::create_directories(root / "classes");
    // BENCH_GAME_SOURCE must be a string literal, as it is joined to its neighbours at compile
    // time. The final `-C ... .` puts the classes at the root of the JAR, where Java looks for a
    // class without a package.
    auto build = "javac -d '" + (root / "classes").string() + "' '" BENCH_GAME_SOURCE "' && jar cf '" +
                 (root / "game.jar").string() + "' -C '" + (root / "classes").string() + "' .";
    if (std::system(build.c_str()) != 0) {
        std::fprintf(stderr, "bench_launch: could not build the bench game (javac and jar are needed)\n");
        return 1;
    }

    auto paths = paths::AppPaths::for_root(root / "home");
    if (!paths.ensure()) return 1;
    const std::string id = "bench-1.0";
    auto vdir = paths.default_game_dir / "versions" / id;
    fs::create_directories(vdir);
    fs::copy_file(root / "game.jar", vdir / (id + ".jar"));
    // An index without objects, so the launch has no asset files to look for.
    std::string index = R"({"objects":{}})";
    write(paths.default_game_dir / "assets/indexes/bench.json", index);
    // Installed libraries, each a copy of the game's JAR, for a launch with a real version's
    // number of files to check.
    Json library_list = Json::array();
    std::string class_path;
    // Read once and written for each library, so all of them share one hash and size.
    const std::string jar_bytes = read(root / "game.jar");
    for (int i = 0; i < libraries; ++i) {
        const std::string rel = "bench/lib" + std::to_string(i) + "/1.0/lib" + std::to_string(i) + "-1.0.jar";
        write(paths.default_game_dir / "libraries" / rel, jar_bytes);
        library_list.push_back({{"name", "bench:lib" + std::to_string(i) + ":1.0"},
                                {"downloads",
                                 {{"artifact",
                                   {{"path", rel},
                                    {"url", "https://127.0.0.1:9/" + rel},
                                    {"sha1", digest::sha1_hex(jar_bytes)},
                                    {"size", jar_bytes.size()}}}}}});
        // Each library is followed by a colon and the client JAR comes last without one, so the
        // string is also valid with no libraries at all.
        class_path += (paths.default_game_dir / "libraries" / rel).string() + ":";
    }
    class_path += (vdir / (id + ".jar")).string();
    // Each hash is that of a file already on disk, so the launch finds its files in place. The
    // URLs point to loopback. The game argument is the marker's name, the same one the direct run
    // passes.
    Json version = {
        {"id", id},
        {"mainClass", "BenchGame"},
        {"assetIndex",
         {{"id", "bench"}, {"sha1", digest::sha1_hex(index)}, {"url", "https://127.0.0.1:9/i"}}},
        {"downloads",
         {{"client",
           {{"url", "https://127.0.0.1:9/c"}, {"sha1", digest::sha1_hex(read(vdir / (id + ".jar")))}}}}},
        {"libraries", library_list},
        {"arguments", {{"game", {"bench-started"}}, {"jvm", Json::array()}}}};
    write(vdir / (id + ".json"), version.dump());
    write(
        paths.accounts_file,
        R"({"activeAccountId":"o","accounts":[{"id":"o","type":"OFFLINE","profile":{"username":"Bench","uuid":"u"}}]})");
    auto profile =
        profiles::create(paths, {.name = "Bench", .version = id, .memory = 1024, .memory_auto = false});
    if (!profile) return 1;
    // Both kinds of run are timed by the appearance of this one file in the profile's game folder,
    // so the direct run below has to use that folder as its working directory.
    const auto game_folder = paths.profiles_dir / profile->id / "game";
    const auto marker = game_folder / "bench-started";

    std::vector<double> ours, direct;
    for (int run = 0; run < runs; ++run) {
        // Through the launch.
        {
            // A marker left from the run before would end wait_for at once and give a time near
            // zero.
            fs::remove(marker);
            // A new state for every run, so no game process recorded by an earlier run carries
            // over.
            AppState state(paths, {}, root, 1);
            auto services = launch::default_launch_services(paths);
            services.watch.watch = std::chrono::milliseconds(0);
            launch::LaunchArgs args{
                .profile_id = profile->id, .version = id, .java_path = "java", .memory = 1024};
            auto start = Clock::now();
            // The launch runs on a thread of its own, so the clock can stop when the marker
            // appears, whether or not the launch has returned. The lambda refers to locals of this
            // block, so `done` has to finish before they go, as get() ensures.
            auto done = std::async(std::launch::async,
                                   [&] { return launch::launch_game_inner(state, nullptr, args, services); });
            ours.push_back(wait_for(marker, start));
            auto r = done.get();
            if (!r) std::fprintf(stderr, "launch failed: %s\n", r.error().message().c_str());
            // Tested for being empty first, since a failed launch may not have set a process. The
            // game is killed here so that it does not go on running beside the direct run.
            if (auto game = state.game_process.lock(); *game) (void)(*game)->kill();
        }
        // Java directly, same class path and main class, from the same folder.
        {
            fs::remove(marker);
            process::Options o;
            o.working_dir = game_folder;
            o.stdin_ = process::Stdio::null();
            auto start = Clock::now();
            // Leaves out all of the launcher's checks and preparation, so the ratio below shows
            // what those add to the plain start of Java.
            auto child = process::spawn("java", {"-cp", class_path, "BenchGame", "bench-started"}, o);
            if (!child) return 1;
            direct.push_back(wait_for(marker, start));
            (void)child->kill();
        }
    }
    double a = median(ours), b = median(direct);
    std::printf("launch_game to main class: median %.1f ms over %d runs (%d libraries)\n", a, runs,
                libraries);
    std::printf("java -cp directly:         median %.1f ms over %d runs\n", b, runs);
    // For example, medians of 390 ms and 300 ms print 1.30x, which just meets the target.
    std::printf("ratio %.2fx (target at most 1.30x)\n", a / b);
    std::error_code ec;
    // The form with an error code does not throw, so a file that can't be deleted doesn't turn a
    // finished measurement into a failure.
    fs::remove_all(root, ec);
    return 0;
}
