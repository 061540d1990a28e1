/*
 * Exercises the archive functions against real files in throwaway folders: listing and reading
 * zips, judging entry names, unpacking zip and tar.gz, and checking gzip streams. Most tests write
 * entries with a libarchive-based builder, call the function under test, then look both at the
 * returned result and at what reached the disk. Refusals are thus tested twice, by the error and
 * by the absence of the file that would have escaped. The gzip cases instead compress with zlib
 * directly, because they need exact control of the trailing bytes. Tests share no state.
 */
#include "base/archive.hpp"

#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <zlib.h>
#include <algorithm>

#include "support/scratch_dir.hpp"

using namespace skerryclient_lib;
namespace stdfs = std::filesystem;

namespace {

// Filled by position, so the order of fields matters: {"bin/java", "#!java", FakeEntry::file,
// 0755}. Kind and permissions may be left off and then mean a regular file with 0644. For a folder
// the builder ignores the contents.
struct FakeEntry {
    std::string name;
    std::string data;  // file contents, or the target of a link
    enum Kind { file, dir, symlink, hardlink } kind{file};
    int perm{0644};
};

// Builds an archive with libarchive's writer, so the names can be as hostile as a test needs.
stdfs::path build_archive(const stdfs::path& path, const std::vector<FakeEntry>& entries,
                          bool tar_gz = false) {
    // Filter and format have to be set before the output is opened, and each entry's header has to
    // go out before its data.
    struct archive* a = archive_write_new();
    if (tar_gz) {
        archive_write_add_filter_gzip(a);
        archive_write_set_format_pax_restricted(a);
    } else {
        archive_write_set_format_zip(a);
    }
    // EXPECT is used since gtest's ASSERT macros return without a value and don't compile in a
    // function that returns a path.
    EXPECT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_perm(entry, e.perm);
        switch (e.kind) {
            case FakeEntry::file:
                archive_entry_set_filetype(entry, AE_IFREG);
                // The size goes into the header ahead of the data. Data beyond the declared size
                // would be dropped by the tar writer, so it is taken from the same string that is
                // written below.
                archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
                break;
            case FakeEntry::dir:
                archive_entry_set_filetype(entry, AE_IFDIR);
                break;
            case FakeEntry::symlink:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_symlink(entry, e.data.c_str());
                break;
            case FakeEntry::hardlink:
                archive_entry_set_filetype(entry, AE_IFREG);
                // A hard link names its target by the path of an earlier entry, counted from the
                // archive root, while a symbolic link's target is relative to the folder that
                // holds the link.
                archive_entry_set_hardlink(entry, e.data.c_str());
                break;
        }
        EXPECT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << e.name;
        // Links carry their target in the header, so writing their string as a body too would be
        // wrong.
        if (e.kind == FakeEntry::file) archive_write_data(a, e.data.data(), e.data.size());
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive, such as the zip central directory, so it must come
    // before the path is handed to a reader.
    archive_write_close(a);
    archive_write_free(a);
    return path;
}

TEST(Archive, ListsAndReadsZipEntries) {
    skerry_test::ScratchDir dir;
    auto jar = build_archive(dir / "mod.jar", {{"META-INF/", "", FakeEntry::dir},
                                               {"fabric.mod.json", R"({"id":"x"})"},
                                               {"assets/icon.png", std::string(70000, '\x89')}});
    auto entries = archive::list_zip(jar);
    ASSERT_TRUE(entries) << entries.error().chain();
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ((*entries)[0].name, "META-INF/");
    EXPECT_TRUE((*entries)[0].is_directory);
    // Entries come back in archive order, which is what lets the test pick them by index.
    EXPECT_EQ((*entries)[2].size, 70000u);

    auto data = archive::read_zip_entry(jar, "fabric.mod.json");
    // Two layers are checked: the outer result says whether the archive could be read, the inner
    // optional whether the entry exists. A missing name is therefore a success holding nullopt.
    ASSERT_TRUE(data && *data);
    EXPECT_EQ(**data, R"({"id":"x"})");
    EXPECT_EQ(*archive::read_zip_entry(jar, "quilt.mod.json"), std::nullopt);
}

TEST(Archive, NotAnArchiveIsAClearError) {
    skerry_test::ScratchDir dir;
    auto bogus = dir.write("broken.jar", "this is not a zip file at all");
    auto entries = archive::list_zip(bogus);
    ASSERT_FALSE(entries);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(entries.error().message().rfind("Could not", 0), 0u) << entries.error().message();
    EXPECT_FALSE(archive::list_zip(dir / "absent.jar"));
    EXPECT_FALSE(archive::extract_zip(bogus, dir / "out"));
}

TEST(Archive, EntryNameSafety) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"a/b.txt", "a/b.txt"},
        {"a\\b.txt", "a/b.txt"},
        {"./a//b/./c", "a/b/c"},
        {"dir/", "dir"},
        {"./", ""},
        {"/etc/passwd", std::nullopt},
        {"\\evil", std::nullopt},
        {"C:/Windows/x.dll", std::nullopt},
        {"c:evil", std::nullopt},
        {"../up", std::nullopt},
        {"a/../../up", std::nullopt},
        {"a\\..\\..\\up", std::nullopt},
        {"a/..", std::nullopt},
        {"..foo/bar..", "..foo/bar.."},
    };
    for (const auto& [name, expected] : cases) {
        auto path = archive::safe_entry_path(name);
        if (expected) {
            ASSERT_TRUE(path) << name;
            EXPECT_EQ(path->string(), *expected) << name;
        } else {
            EXPECT_FALSE(path) << name;
        }
    }
}

TEST(Archive, ExtractsChosenEntriesAndKeepsExecutableBits) {
    skerry_test::ScratchDir dir;
    auto zip = build_archive(dir / "natives.jar", {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"},
                                                   {"liblwjgl.so", "ELF", FakeEntry::file, 0755},
                                                   {"sub\\windows.dll", "MZ"}});
    auto count = archive::extract_zip(zip, dir / "out",
                                      [](std::string_view name) { return !name.starts_with("META-INF/"); });
    ASSERT_TRUE(count) << count.error().chain();
    // Three entries less the one the filter turns down. The skipped entry must not leave its
    // parent folder behind either.
    EXPECT_EQ(*count, 2u);
    EXPECT_FALSE(stdfs::exists(dir / "out/META-INF"));
    EXPECT_EQ(skerry_test::read_file(dir / "out/liblwjgl.so"), "ELF");
    EXPECT_EQ(skerry_test::read_file(dir / "out/sub/windows.dll"), "MZ");
    struct stat st;
    ASSERT_EQ(::stat((dir / "out/liblwjgl.so").c_str(), &st), 0);
    // The mask drops the file type bits. The full 0755 is expected, so a mode trimmed by the
    // process umask would fail here.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // No temporary names are left behind.
    for (const auto& e : stdfs::recursive_directory_iterator(dir / "out"))
        EXPECT_EQ(e.path().filename().string().find(".skerry-extract"), std::string::npos) << e.path();
}

TEST(Archive, PlacementRenamesAndIsCheckedToo) {
    skerry_test::ScratchDir dir;
    auto zip = build_archive(dir / "n.jar", {{"org/lwjgl/linux/x64/liblwjgl.so", "a"}, {"README", "b"}});
    // A placement returns the destination relative to the output folder, or nullopt to skip the
    // entry. For "org/lwjgl/linux/x64/liblwjgl.so" the last slash is at 19, so the name from 20 on
    // is kept. Without a slash, npos + 1 wraps to 0 and the whole name stays.
    archive::Placement flatten = [](std::string_view name) -> std::optional<std::string> {
        if (!name.ends_with(".so")) return std::nullopt;
        return std::string(name.substr(name.rfind('/') + 1));
    };
    auto count = archive::extract_zip(zip, dir / "natives", flatten);
    ASSERT_TRUE(count) << count.error().chain();
    EXPECT_EQ(*count, 1u);
    EXPECT_EQ(skerry_test::read_file(dir / "natives/liblwjgl.so"), "a");

    // The entry names here are harmless, so the refusal can come only from checking the
    // placement's answer.
    archive::Placement escape = [](std::string_view) -> std::optional<std::string> { return "../escaped"; };
    EXPECT_FALSE(archive::extract_zip(zip, dir / "natives", escape));
    EXPECT_FALSE(stdfs::exists(dir / "escaped"));
}

TEST(Archive, HostileZipNamesWriteNothingOutside) {
    for (const char* hostile :
         {"../evil.txt", "a/../../evil.txt", "..\\evil.txt", "/tmp/skerry-evil.txt", "C:\\evil.txt"}) {
        skerry_test::ScratchDir dir;
        // The output folder sits one level below the scratch folder, so "../evil.txt" and
        // "a/../../evil.txt" would both land at evil.txt beside it, where the test looks.
        auto zip = build_archive(dir / "bad.zip", {{"good.txt", "ok"}, {hostile, "pwned"}});
        auto result = archive::extract_zip(zip, dir / "out");
        ASSERT_FALSE(result) << hostile;
        std::string shown = hostile;
        std::replace(shown.begin(), shown.end(), '\\', '/');  // names are read with "/" separators
        // The message shows the converted name: "..\evil.txt" is reported as "../evil.txt".
        EXPECT_EQ(result.error().message(), "Unsafe entry name in archive: " + shown);
        EXPECT_FALSE(stdfs::exists(dir / "evil.txt")) << hostile;
        EXPECT_FALSE(stdfs::exists("/tmp/skerry-evil.txt"));
    }
}

TEST(Archive, NeverWritesThroughALink) {
    skerry_test::ScratchDir dir;
    // The target folder must exist, or a write through the link would fail for that reason alone
    // and prove nothing.
    stdfs::create_directories(dir / "outside");
    // A link that escapes is refused; so is a file written below an existing link.
    auto escaping = build_archive(
        dir / "a.tar.gz", {{"lib", "../outside", FakeEntry::symlink}, {"lib/payload", "pwned"}}, true);
    EXPECT_FALSE(archive::extract_tar_gz(escaping, dir / "out1"));
    EXPECT_FALSE(stdfs::exists(dir / "outside/payload"));

    stdfs::create_directories(dir / "out2");
    // Here the link is already on disk and the archive holds a plain name that passes the name
    // check, so the extractor has to inspect the destination as well.
    stdfs::create_directory_symlink(dir / "outside", dir / "out2/lib");
    auto through = build_archive(dir / "b.zip", {{"lib/payload", "pwned"}});
    auto result = archive::extract_zip(through, dir / "out2");
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message().find("symbolic link"), std::string::npos);
    EXPECT_FALSE(stdfs::exists(dir / "outside/payload"));

    // A link that climbs after a name could pass through another link and escape.
    auto chained = build_archive(dir / "c.tar.gz", {{"x/b", "a/../..", FakeEntry::symlink}}, true);
    // Read purely as text, "a/../.." from folder x ends at the output root, which is still inside.
    // It is refused because x/a might itself be a link, and ".." would then climb from wherever
    // that leads.
    EXPECT_FALSE(archive::extract_tar_gz(chained, dir / "out3"));
}

// A Java runtime arrives as tar.gz with a top folder, internal links and executables.
TEST(Archive, ExtractsRuntimeTarGzWithInternalLinks) {
    skerry_test::ScratchDir dir;
    auto tgz = build_archive(dir / "jre.tar.gz",
                             {{"jdk-21/", "", FakeEntry::dir, 0755},
                              {"jdk-21/bin/java", "#!java", FakeEntry::file, 0755},
                              {"jdk-21/legal/java.base/LICENSE", "GPL"},
                              {"jdk-21/legal/java.xml/LICENSE", "../java.base/LICENSE", FakeEntry::symlink},
                              {"jdk-21/lib/libjvm.so", "jvm"},
                              {"jdk-21/lib/libjvm-copy.so", "jdk-21/lib/libjvm.so", FakeEntry::hardlink}},
                             true);
    auto count = archive::extract_tar_gz(tgz, dir / "runtime");
    ASSERT_TRUE(count) << count.error().chain();
    // The archive has six entries, so this total must not be taken for the number of entries.
    EXPECT_EQ(*count, 4u);
    const auto root = dir / "runtime/jdk-21";
    EXPECT_EQ(skerry_test::read_file(root / "bin/java"), "#!java");
    EXPECT_TRUE(stdfs::is_symlink(root / "legal/java.xml/LICENSE"));
    EXPECT_EQ(skerry_test::read_file(root / "legal/java.xml/LICENSE"), "GPL");
    EXPECT_EQ(skerry_test::read_file(root / "lib/libjvm-copy.so"), "jvm");
    struct stat st;
    ASSERT_EQ(::stat((root / "bin/java").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);

    // Extracting again over the same folder replaces files and links in place.
    auto again = archive::extract_tar_gz(tgz, dir / "runtime");
    // Creating a link fails when its name is taken, so a second run succeeds only if the extractor
    // copes with links left by the first.
    ASSERT_TRUE(again) << again.error().chain();
}

// Every file under `root`, temporary names included, relative and sorted.
std::vector<std::string> files_below(const stdfs::path& root) {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code overloads a missing root gives an empty list instead of an exception,
    // which suits a run refused before anything was created.
    for (stdfs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (!it->is_directory()) out.push_back(stdfs::relative(it->path(), root).string());
    // Directory order is unspecified; sorting makes the result comparable with the expected lists.
    std::sort(out.begin(), out.end());
    return out;
}

// A check that refuses from its n-th question on stops the unpack there: the refusal comes back
// unwrapped, what came before stays whole, and no half-written file is left, even in a large entry.
TEST(Archive, AStoppingCheckEndsTheUnpackWhereItIsAsked) {
    skerry_test::ScratchDir dir;
    const std::string big(24u << 20, 'm');  // several checks' worth of blocks
    auto tgz =
        build_archive(dir / "runtime.tar.gz",
                      {{"jdk/a", "a"}, {"jdk/b", "b"}, {"jdk/lib/modules", big}, {"jdk/z", "z"}}, true);
    struct Case {
        int refuse_from;  // the first question answered with a refusal
        std::vector<std::string> left;
    };
    // Refusing question 3 or 4 leaves the same two files: a and b are finished by then, and the
    // large entry is dropped whether it was about to start or partly written. Question 100 is not
    // expected to be reached, so that run completes.
    const std::vector<Case> cases{
        {1, {}},
        {3, {"jdk/a", "jdk/b"}},
        {4, {"jdk/a", "jdk/b"}},  // inside the large entry
        {100, {"jdk/a", "jdk/b", "jdk/lib/modules", "jdk/z"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("refusing from question " + std::to_string(c.refuse_from));
        const auto out = dir / ("out-" + std::to_string(c.refuse_from));
        int asked = 0;
        auto result = archive::extract_tar_gz(tgz, out, archive::Placement{}, [&]() -> Result<void> {
            // The counter rises before the comparison, so questions are numbered from 1. With
            // refuse_from 3, the first two pass and the third is refused.
            if (++asked >= c.refuse_from) return fail("Transfer cancelled");
            return {};
        });
        if (c.refuse_from == 100) {
            ASSERT_TRUE(result) << result.error().chain();
            EXPECT_EQ(*result, 4u);
            // Four entries alone would account for about one question each; more than five shows
            // that the check is also consulted between blocks.
            EXPECT_GT(asked, 5);  // asked within the large entry too
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message(), "Transfer cancelled");
            // Equality shows that the check is not asked again once it has refused.
            EXPECT_EQ(asked, c.refuse_from);
        }
        EXPECT_EQ(files_below(out), c.left);
        if (c.refuse_from == 100) {
            EXPECT_EQ(stdfs::file_size(out / "jdk/lib/modules"), big.size());
        }
    }
}

}  // namespace

namespace {

std::string gzip_of(const std::string& data) {
    // Zeroing leaves the allocator pointers null, which makes zlib use its own; they must be set
    // before initialisation.
    z_stream z{};
    // Adding 16 to the window bits selects the gzip header and trailer instead of zlib's.
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The bound depends on the settings, so it is taken after initialisation. It leaves enough
    // room for a single finishing call to reach the end of the stream.
    std::string out(deflateBound(&z, data.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // Unused space must go, or the padding would count as bytes after the stream.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

// The gzip trailer, which the tar.gz reader leaves unchecked, tells a whole stream from one cut
// short, damaged, or joined from two builds.
TEST(Archive, GzipCheckTakesOnlyAWholeStream) {
    std::string first, second;
    for (int i = 0; i < 40000; ++i) first += std::to_string(i * 7919LL % 100003) + ",";
    // The long long factor matters: 39999 * 104729 is 4189055271, beyond a 32-bit int.
    for (int i = 0; i < 40000; ++i) second += std::to_string(i * 104729LL % 100019) + ";";
    const std::string a = gzip_of(first), b = gzip_of(second);
    // Works on a copy and counts from 1 at the last byte. A gzip trailer is four bytes of CRC-32
    // followed by four of length, so 8 hits the checksum and 1 the length.
    const auto flip = [](std::string s, std::size_t from_end) {
        s[s.size() - from_end] = static_cast<char>(s[s.size() - from_end] ^ 0x01);
        return s;
    };
    struct Case {
        const char* name;
        std::string bytes;
        bool whole;
    };
    // Joined complete members form a valid gzip file, hence a + b passes. Cutting three bytes
    // leaves five of the eight trailer bytes.
    const std::vector<Case> cases{
        {"whole", a, true},
        {"two members", a + b, true},
        {"cut short", a.substr(0, a.size() - 3), false},
        {"CRC-32 wrong", flip(a, 8), false},
        {"length wrong", flip(a, 1), false},
        {"head of one build, tail of another", a.substr(0, a.size() / 2) + b.substr(b.size() / 2), false},
        {"bytes after the stream", a + "junk", false},
        {"empty", "", false},
    };
    skerry_test::ScratchDir dir;
    for (const auto& c : cases) {
        dir.write("a.tar.gz", c.bytes);
        const auto r = skerryclient_lib::archive::check_gzip(dir / "a.tar.gz");
        EXPECT_EQ(bool(r), c.whole) << c.name << (r ? "" : ": " + r.error().chain());
        if (!r) {
            EXPECT_TRUE(r.error().message().starts_with("Downloaded archive "))
                << c.name << ": " << r.error().chain();
        }
    }
}
