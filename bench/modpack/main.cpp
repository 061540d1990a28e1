// bench_modpack [files] [megabytes] [overrides]: imports a generated modpack (by default 150 files,
// about 200 MB) through the real "install_modrinth_content" command from a loopback HTTPS fake, and
// compares it with curl fetching the same files (8 in parallel) and sha512sum hashing them. It
// also times the import with one download at a time, the order the files are written in, and the
// import of a pack whose override tree holds many small files (by default 5,000), with the most
// files the process held open during each import.
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/digest.hpp"
#include "commands/dispatch.hpp"
#include "content/modpack.hpp"
#include "core/app_state.hpp"
#include "fakes/fake_server.hpp"
#include "forked_server.hpp"
#include "support/fake_host.hpp"
#include "support/zip_writer.hpp"

namespace {

namespace stdfs = std::filesystem;
using skerryclient_lib::Json;
using Clock = std::chrono::steady_clock;

// Runs three imports and one curl pass in turn, each timed on the steady clock. generate() returns
// the JSON answers, the pack bytes and the CDN paths; main hands these to the loopback server, to
// import_modpack and to the curl config, so the two ways of importing the main pack and curl work
// on the same files. The pack must exist before the server is set up, and the server must stop
// before the scratch directory is removed. An import that fails or reports the wrong number of
// files ends the run before any timing is printed.
double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The figure includes starting the shell. A non-zero status ends the whole program, because the
// time of a command that failed midway would make the ratios meaningless.
double timed_shell(const std::string& command) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return seconds_since(start);
}

// What generate() hands on. The pack stays in memory as well as on disk, so an import can take it
// without downloading it. total_bytes counts the index files only, not the archive itself.
struct Served {
    Json project;
    Json releases;
    std::string pack;
    std::vector<std::string> file_paths;  // CDN paths of the index files
    std::uint64_t total_bytes = 0;
};

// The generator has a fixed seed, so the same arguments give the same sizes and contents on every
// run. At least one file is needed, and an average of at least one byte, since both are used as
// divisors.
Served generate(const stdfs::path& dir, std::size_t files, std::uint64_t total_mb) {
    namespace digest = skerryclient_lib::digest;
    Served s;
    std::mt19937_64 rng(42);
    // The shift turns megabytes into bytes. With the defaults, 209,715,200 / 150 gives 1,398,101,
    // so the sizes below run from 699,050 to 2,097,150 bytes.
    const std::uint64_t average = (total_mb << 20) / files;
    Json index_files = Json::array();
    for (std::size_t i = 0; i < files; ++i) {
        // Sizes from half to one and a half times the average, as real packs mix small and big jars.
        const std::uint64_t size = average / 2 + rng() % average;
        std::string bytes(size, '\0');
        // Copies whole 8-byte words only, which keeps memcpy inside the string. A tail of up to 7
        // bytes stays zero: for 699,050 bytes the last 2 are not filled.
        for (std::size_t b = 0; b + 8 <= bytes.size(); b += 8) {
            const std::uint64_t v = rng();
            std::memcpy(bytes.data() + b, &v, 8);
        }
        const std::string path = "/data/files/mod-" + std::to_string(i) + ".jar";
        // The "." makes the path relative. Joining a path that starts with a slash would drop dir
        // and write to the root of the file system.
        stdfs::create_directories((dir / ("." + path)).parent_path());
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before the next one is begun.
        std::ofstream(dir / ("." + path), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        index_files.push_back(Json{{"path", "mods/mod-" + std::to_string(i) + ".jar"},
                                   {"hashes", {{"sha1", digest::sha1_hex(bytes)}, {"sha512", digest::sha512_hex(bytes)}}},
                                   {"downloads", {"https://cdn.modrinth.com" + path}},
                                   {"fileSize", size}});
        s.file_paths.push_back(path);
        s.total_bytes += size;
    }
    const Json index{{"formatVersion", 1}, {"game", "minecraft"}, {"name", "Bench"}, {"versionId", "1"}, {"files", index_files},
                     {"dependencies", {{"minecraft", "1.21.1"}, {"fabric-loader", "0.16.10"}}}};
    s.pack = skerry_test::make_zip({{"modrinth.index.json", index.dump()}, {"overrides/options.txt", "fov:90"}});
    // The stream does not create directories; "data" exists because the loop above made data/files
    // inside it.
    std::ofstream(dir / "data/Bench.mrpack", std::ios::binary).write(s.pack.data(), static_cast<std::streamsize>(s.pack.size()));
    s.project = Json{{"id", "BeNch001"}, {"slug", "bench"}, {"title", "Bench"}};
    // Size and hash come from the finished archive, so this entry can only be built after
    // make_zip.
    s.releases = Json::array({Json{{"id", "R1"}, {"version_number", "1"}, {"game_versions", {"1.21.1"}}, {"loaders", {"fabric"}},
                                   {"files", {{{"filename", "Bench.mrpack"}, {"primary", true}, {"size", s.pack.size()},
                                               {"url", "https://cdn.modrinth.com/data/Bench.mrpack"},
                                               {"hashes", {{"sha512", digest::sha512_hex(s.pack)}}}}}}}});
    return s;
}

// Open descriptors of this process, not counting the one that lists them.
int open_files() {
    DIR* dir = ::opendir("/proc/self/fd");
    // -1 stands for a listing that could not be opened, which keeps it apart from a real count.
    if (!dir) return -1;
    int n = 0;
    while (const dirent* e = ::readdir(dir))
        if (e->d_name[0] != '.') ++n;
    ::closedir(dir);
    // opendir holds a descriptor that shows up in its own listing. With 0, 1 and 2 open, the loop
    // counts 4 entries and the result is 3.
    return n - 1;
}

// The most descriptors open at once while it lives, sampled every 50 microseconds.
class OpenFilesPeak {
  public:
    // Members are initialised in the order they are declared, so before_ must stay above peak_,
    // which copies it. The thread starts in the body, after the count was taken and once all the
    // members it reads exist.
    OpenFilesPeak() : before_(open_files()), peak_(before_) {
        sampler_ = std::thread([this] {
            while (!stop_.load()) {
                const int n = open_files();
                int seen = peak_.load();
                // Raises the peak only if the new count is higher. A failed exchange reloads seen,
                // and the loop ends once the stored value is at least n: with a peak of 12, a
                // count of 15 replaces it and a count of 9 does not.
                while (n > seen && !peak_.compare_exchange_weak(seen, n)) {
                }
                // A file opened and closed between two samples can go unseen, so the peak is a
                // lower bound.
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
    }
    // Covers the early returns in main: destroying a thread that is still joinable would terminate
    // the program.
    ~OpenFilesPeak() { stop(); }
    void stop() {
        // Lets main stop the sampler itself and the destructor call this again without harm.
        if (!sampler_.joinable()) return;
        stop_.store(true);
        sampler_.join();
    }
    int before() const { return before_; }
    int peak() const { return peak_.load(); }

  private:
    int before_;
    std::atomic<int> peak_;
    std::atomic<bool> stop_{false};
    std::thread sampler_;
};

// A pack without index files whose override tree holds `count` small settings files.
std::string override_pack(std::size_t count) {
    std::vector<skerry_test::ZipItem> items{
        {"modrinth.index.json", Json{{"formatVersion", 1}, {"files", Json::array()}}.dump()}};
    // Padding runs from 200 to 999 characters and repeats every 800 files, so files 5 and 805 both
    // get 205. The value field still makes each content different.
    for (std::size_t i = 0; i < count; ++i)
        items.push_back({"overrides/config/pack/setting-" + std::to_string(i) + ".json",
                         "{\"value\": " + std::to_string(i) + ", \"padding\": \"" + std::string(200 + i % 800, 'p') + "\"}"});
    return skerry_test::make_zip(items);
}

}  // namespace

int main(int argc, char** argv) {
    // The arguments are positional, so giving the override count means giving the first two as
    // well. Text that is not a number makes the conversion throw.
    const std::size_t files = argc > 1 ? std::stoul(argv[1]) : 150;
    const std::uint64_t megabytes = argc > 2 ? std::stoull(argv[2]) : 200;
    const std::size_t override_files = argc > 3 ? std::stoul(argv[3]) : 5000;
    // The process id keeps benchmarks running at the same time out of each other's directories.
    const stdfs::path scratch = stdfs::temp_directory_path() / ("skerry-bench-modpack-" + std::to_string(::getpid()));
    stdfs::remove_all(scratch);
    const Served served = generate(scratch / "served", files, megabytes);
    // Prints decimal megabytes, while the argument counts units of 2^20 bytes, so a request for
    // 200 shows a figure near 210.
    std::printf("generated modpack: %zu files, %.1f MB\n", files, static_cast<double>(served.total_bytes) / 1e6);

    const std::string ca = skerry_test::test_ca_file();
    bench::ForkedServer server([&](skerry_test::FakeServer& fake) {
        fake.serve_dir("/data", scratch / "served" / "data");
        fake.serve_json("/v2/project/bench", served.project);
        // The project is answered under its id as well as its slug, so a look-up by either one
        // succeeds.
        fake.serve_json("/v2/project/BeNch001", served.project);
        fake.serve_json("/v2/project/bench/version", served.releases);
    });
    const std::string& base = server.base_url();

    double import_s = 0, sequential_s = 0, curl_s = 0, overrides_s = 0;
    int import_before = 0, import_peak = 0, overrides_before = 0, overrides_peak = 0;
    {
        // The index and the release name cdn.modrinth.com, so both roles have to point at the
        // loopback server. The enclosing block keeps this object alive through all three imports;
        // curl needs no override, as its URLs carry the base address.
        skerry_test::EndpointsOverride endpoints({{"modrinthApi", base}, {"modrinthCdn", base}});
        auto paths = skerryclient_lib::paths::AppPaths::for_root(scratch / "home");
        if (!paths.ensure()) return 1;
        skerryclient_lib::hardware::HardwareInfo hardware;
        hardware.total_memory_gb = 16;
        auto state = std::make_shared<skerryclient_lib::AppState>(paths, hardware, scratch / "resources", 1);
        auto host = testing_support::FakeHost::create(skerryclient_lib::ipc::invoke_dispatch);
        host->state().manage(state);

        // Created before the clock is read, so starting the sampler thread is not part of the
        // measured time.
        OpenFilesPeak import_files;
        auto start = Clock::now();
        // get() waits for the answer, so the time covers the whole command, from the request to
        // its result.
        auto answer = host->invoke("install_modrinth_content", {{"profileId", "bench"}, {"projectId", ""}, {"slug", "bench"},
                                                                {"contentType", "modpack"}, {"minecraftVersion", "1.21.1"},
                                                                {"modLoader", "fabric"}}).get();
        import_s = seconds_since(start);
        // Stopped after the time was taken, so joining the thread adds nothing to it, and before
        // the peak is read, so the value is final.
        import_files.stop();
        import_before = import_files.before();
        import_peak = import_files.peak();
        if (!answer.ok) {
            std::fprintf(stderr, "install failed: %s\n", answer.error().c_str());
            return 1;
        }

        // One more than the index files, for overrides/options.txt in the pack.
        if (answer.value()["installed_files"].size() != files + 1) {
            std::fprintf(stderr, "install wrote %zu files\n", answer.value()["installed_files"].size());
            return 1;
        }

        // Only the number of workers changes; the other limits keep their defaults, so the two
        // imports differ in nothing else set here.
        skerryclient_lib::content::PackLimits one_at_a_time;
        one_at_a_time.download_workers = 1;
        const auto game = scratch / "sequential-game";
        stdfs::create_directories(game);
        start = Clock::now();
        // Takes the pack bytes from memory and skips the command, so this time leaves out fetching
        // the archive, which the first import includes.
        auto imported = skerryclient_lib::content::import_modpack(game, served.pack, "bench", std::nullopt, false, skerryclient_lib::Json::object(), one_at_a_time);
        sequential_s = seconds_since(start);
        if (!imported || (*imported)["installed_files"].size() != files + 1) {
            std::fprintf(stderr, "sequential import failed: %s\n", imported ? "not every file" : imported.error().message().c_str());
            return 1;
        }

        // Built before the clock starts, so zipping the files is not counted.
        const std::string many = override_pack(override_files);
        const auto many_game = scratch / "overrides-game";
        stdfs::create_directories(many_game);
        OpenFilesPeak override_files_open;
        start = Clock::now();
        auto unpacked = skerryclient_lib::content::import_modpack(many_game, many, "many", std::nullopt, false,
                                                                  skerryclient_lib::Json::object());
        overrides_s = seconds_since(start);
        override_files_open.stop();
        overrides_before = override_files_open.before();
        overrides_peak = override_files_open.peak();
        // No extra file is added here: the index lists none, and each of the generated overrides
        // counts as one.
        if (!unpacked || (*unpacked)["installed_files"].size() != override_files) {
            std::fprintf(stderr, "override import failed: %s\n", unpacked ? "not every file" : unpacked.error().message().c_str());
            return 1;
        }
    }
    {
        std::ofstream cfg(scratch / "curl.cfg");
        for (const auto& p : served.file_paths)
            cfg << "url = \"" << base << p << "\"\noutput = \"" << (scratch / "curl").string() << p << "\"\n";
    }
    // The && lets hashing start only if curl succeeded. The time covers both steps because the
    // import is compared with fetching and hashing together; the hashes themselves are thrown
    // away.
    curl_s = timed_shell("curl --parallel --parallel-max 8 --silent --no-progress-meter --show-error --fail --create-dirs --cacert '" + ca +
                         "' -K '" + (scratch / "curl.cfg").string() + "' && find '" + (scratch / "curl").string() +
                         "' -type f -print0 | xargs -0 sha512sum > /dev/null");

    server.stop();
    stdfs::remove_all(scratch);

    // The 6 is plain text and not read from PackLimits, so it has to be kept in step with the
    // worker count by hand.
    std::printf("(a) install_modrinth_content (modpack, 6 downloads at a time): %8.3f s\n", import_s);
    std::printf("(s) import with one download at a time:                       %8.3f s\n", sequential_s);
    std::printf("(b) curl --parallel-max 8 + sha512sum:                         %8.3f s\n", curl_s);
    // Above 1 means slower than curl with sha512sum: 3.0 s against 2.5 s prints 1.200.
    std::printf("ratio a/b: %.3f   ratio s/b: %.3f\n", import_s / curl_s, sequential_s / curl_s);
    std::printf("(a) open files: %d before, at most %d during (+%d)\n", import_before, import_peak,
                import_peak - import_before);
    std::printf("(o) import of %zu override files:                           %8.3f s\n", override_files, overrides_s);
    std::printf("(o) open files: %d before, at most %d during (+%d)\n", overrides_before, overrides_peak,
                overrides_peak - overrides_before);
    return 0;
}
