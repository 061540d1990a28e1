// bench_java [runs]: builds a JDK-shaped tree (about 190 MB in some 500 files and links, contents
// that compress about as well as a real runtime), packs it with tar and gzip, then unpacks it
// `runs` times with the launcher's runtime extraction and with `tar xzf`, printing the medians
// and their ratio.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "runtimes/temurin.hpp"

namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Bytes from a small alphabet: gzip packs them to about half, like class files and libraries.
std::string content(std::size_t size, std::mt19937& gen) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; i += 4) {
        const auto r = gen();
        // Each draw supplies four letters, one from the low four bits of each byte. A byte of 0x2C
        // leaves 12 and gives 'm', so the letters run from 'a' to 'p'. The bound on `i + k` cuts
        // the last group when the size is not a multiple of 4.
        for (std::size_t k = 0; k < 4 && i + k < size; ++k) out[i + k] = static_cast<char>('a' + ((r >> (8 * k)) & 0x0F));
    }
    return out;
}

void write(const stdfs::path& path, const std::string& bytes) {
    stdfs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::uint64_t build_tree(const stdfs::path& top) {
    // The fixed seed gives the same tree on every run, so the archive's contents stay comparable.
    std::mt19937 gen(25);
    std::uint64_t total = 0;
    // `total` counts what goes through this lambda; the small bin/java script and the links are
    // left out.
    auto add = [&](const std::string& rel, std::size_t size) {
        write(top / rel, content(size, gen));
        total += size;
    };
    const stdfs::path home = "Contents/Home";
    // The sizes add up to 120 MiB here, 20 times 2.5 MiB for the libraries and 430 times 48 KiB,
    // about 20 MiB, for the legal files.
    add((home / "lib/modules").string(), 120u << 20);
    for (int i = 0; i < 20; ++i) add((home / ("lib/libjvm-part" + std::to_string(i) + ".dylib")).string(), 2560u << 10);
    for (int i = 0; i < 430; ++i)
        add((home / ("legal/java.mod" + std::to_string(i % 60) + "/file" + std::to_string(i))).string(), 48u << 10);
    write(top / home / "bin/java", "#!/bin/sh\necho 'openjdk version \"25\"' >&2\n");
    // The `add` option keeps the permissions the file already has and only puts the new bits on
    // top.
    stdfs::permissions(top / home / "bin/java", stdfs::perms::owner_all | stdfs::perms::group_exec | stdfs::perms::others_exec,
                       stdfs::perm_options::add);
    // Targets are relative to the folder of the link: for i = 3 the link lies in java.mod4 and
    // points to ../java.mod0/file180. The folders must exist already, and the loop above has made
    // them.
    for (int i = 0; i < 50; ++i)
        stdfs::create_symlink("../java.mod0/file" + std::to_string(i * 60),
                              top / home / ("legal/java.mod" + std::to_string(1 + i % 59) + "/LINK" + std::to_string(i)));
    return total;
}

double run_shell(const std::string& command) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Files, links and folders below `dir`, and the bytes of the files.
std::pair<std::size_t, std::uintmax_t> tree_shape(const stdfs::path& dir) {
    std::size_t entries = 0;
    std::uintmax_t bytes = 0;
    for (const auto& e : stdfs::recursive_directory_iterator(dir)) {
        ++entries;
        // is_regular_file() looks through links, so the second test keeps the bytes of a link's
        // target from being counted again. The iterator doesn't descend into linked folders.
        if (e.is_regular_file() && !e.is_symlink()) bytes += e.file_size();
    }
    return {entries, bytes};
}

// Sorts its own copy, so the caller's order stays. The vector must not be empty; for four values
// it returns the third.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, which max then raises to one run, so the medians
    // always have a value.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench-java-XXXXXX";
    // mkdtemp writes the generated name over the X characters in place, hence the writable string.
    if (!::mkdtemp(tmpl.data())) return 1;
    const stdfs::path work = tmpl;
    const auto total = build_tree(work / "src/jdk-25+bench");
    const auto archive = work / "jdk.tar.gz";
    // With -C the entries start at jdk-25+bench, not at the path of the temporary folder.
    run_shell("tar czf '" + archive.string() + "' -C '" + (work / "src").string() + "' jdk-25+bench");
    std::printf("archive: %.1f MB packed, %.1f MB unpacked\n", stdfs::file_size(archive) / 1e6, total / 1e6);

    std::vector<double> ours, tar;
    for (int i = 0; i < runs; ++i) {
        const auto a = work / ("ours-" + std::to_string(i));
        const auto b = work / ("tar-" + std::to_string(i));
        stdfs::create_directories(a);
        stdfs::create_directories(b);
        // Alternate which goes first so that neither always meets a warmer cache.
        auto time_ours = [&] {
            const auto start = Clock::now();
            // Called inside this process, whereas the tar figure also includes starting a shell
            // and tar.
            auto r = skerryclient_lib::java::extract_runtime_archive(archive, a);
            if (!r) {
                std::fprintf(stderr, "extract failed: %s\n", r.error().chain().c_str());
                std::exit(1);
            }
            ours.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        };
        auto time_tar = [&] { tar.push_back(run_shell("tar xzf '" + archive.string() + "' -C '" + b.string() + "'")); };
        if (i % 2 == 0) {
            time_ours();
            time_tar();
        } else {
            time_tar();
            time_ours();
        }
        // Compares the number of entries and the total of file bytes, not the contents. This
        // catches an extraction that left something out and would look faster for it.
        if (tree_shape(a) != tree_shape(b)) {
            std::fprintf(stderr, "the two unpacked trees differ\n");
            return 1;
        }
        // Each run unpacks into new folders, and deleting them here keeps at most one pair of
        // trees on disk.
        stdfs::remove_all(a);
        stdfs::remove_all(b);
    }
    const double o = median(ours), t = median(tar);
    // A ratio above 1 means tar was faster: 1.65 s against 1.50 s prints 1.10, which just meets
    // the target.
    std::printf("extract_runtime_archive: %.3f s (median of %d)\ntar xzf:                 %.3f s\nratio:                   %.2f (target <= 1.10)\n",
                o, runs, t, o / t);
    stdfs::remove_all(work);
    return 0;
}
