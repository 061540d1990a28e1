/*
 * Exercises the file check and the stamps it leaves behind. A check that hashes a file and finds
 * it right records digest, size and modification time under the file's path, and later checks may
 * accept that stamp instead of reading. The tests change bytes and times separately, which shows
 * whether an answer came from the stamp or from the contents. Stamps are shared by the whole
 * process, so each test works in its own temporary folder; save and load_stamps carry them through
 * a JSON file.
 */
#include "minecraft/file_integrity.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "base/digest.hpp"
#include "base/json.hpp"
#include "temp_dir.hpp"

namespace fi = skerryclient_lib::file_integrity;
using skerry_test::minecraft::read_file;
using skerry_test::minecraft::TempDir;
using skerry_test::minecraft::write_file;

namespace {

std::string sha1(const std::string& s) { return skerryclient_lib::digest::sha1_hex(s); }

// Sets access and modification time alike, with zero nanoseconds, so that a stamp's time can be
// compared exactly. The assertion ends this helper alone: the calling test goes on after a
// failure.
void set_mtime(const std::filesystem::path& p, long sec) {
    struct timespec times[2] = {{sec, 0}, {sec, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

TEST(VerifyFile, BasicAnswers) {
    TempDir dir;
    auto f = dir.path() / "a.bin";
    write_file(f, "hello");
    const std::string d = sha1("hello");
    EXPECT_TRUE(fi::verify_file(f, d, 5));
    EXPECT_TRUE(fi::verify_file(f, d, 0));  // size not compared
    EXPECT_FALSE(fi::verify_file(f, d, 6));
    EXPECT_FALSE(fi::verify_file(f, sha1("other"), 5));
    // One character short, so 39 digits: a length that belongs to none of the digests.
    EXPECT_FALSE(fi::verify_file(f, d.substr(1), 5));
    EXPECT_FALSE(fi::verify_file(dir.path() / "missing", d, 5));
    EXPECT_FALSE(fi::verify_file(dir.path(), "", 0));  // a folder

    auto empty = dir.path() / "empty";
    write_file(empty, "");
    // A size of 0 turns the comparison off, yet an empty file is refused even against its own
    // correct digest.
    EXPECT_FALSE(fi::verify_file(empty, sha1(""), 0));

    EXPECT_TRUE(fi::verify_file(f, "", 5));  // presence only, no stamp
    // A second file is needed here, because the first already has a stamp from the digest checks
    // above.
    auto g = dir.path() / "g.bin";
    write_file(g, "x");
    EXPECT_TRUE(fi::verify_file(g, "", 1));
    EXPECT_FALSE(fi::stamp_for(g));
}

TEST(VerifyFile, OtherDigestLengthsPickTheirAlgorithm) {
    TempDir dir;
    auto f = dir.path() / "mod.jar";
    write_file(f, "mod bytes");
    // The algorithm follows from the length of the hex text: 128 digits for SHA-512, 64 for
    // SHA-256, 40 for SHA-1.
    EXPECT_TRUE(fi::verify_file(f, skerryclient_lib::digest::sha512_hex("mod bytes"), 9));
    EXPECT_TRUE(fi::verify_file(f, skerryclient_lib::digest::sha256_hex("mod bytes"), 9));
    EXPECT_FALSE(fi::verify_file(f, std::string(64, 'a'), 9));
}

TEST(VerifyFile, UpperCaseDigestStampedLowerAndShortcutTrusted) {
    TempDir dir;
    auto f = dir.path() / "a.bin";
    write_file(f, "content");
    set_mtime(f, 1'700'000'000);
    std::string upper = sha1("content");
    for (char& c : upper) c = static_cast<char>(toupper(c));
    ASSERT_TRUE(fi::verify_file(f, upper, 7));
    auto stamp = fi::stamp_for(f);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->digest, sha1("content"));
    // The stamp keeps nanoseconds since the epoch, so the seconds set above are multiplied by
    // 10^9.
    EXPECT_EQ(stamp->modified, 1'700'000'000ull * 1'000'000'000ull);

    // Same size, time put back: the stamp is trusted without reading.
    write_file(f, "CONTENT");
    // Both texts have 7 bytes, so with the old time restored neither size nor time gives the
    // change away. The next check succeeds on the old digest because the file is not read.
    set_mtime(f, 1'700'000'000);
    EXPECT_TRUE(fi::verify_file(f, sha1("content"), 7));
    // A new time makes it hash again, and the bytes decide.
    set_mtime(f, 1'700'000'100);
    EXPECT_FALSE(fi::verify_file(f, sha1("content"), 7));
    EXPECT_TRUE(fi::verify_file(f, sha1("CONTENT"), 7));
    EXPECT_EQ(fi::stamp_for(f)->digest, sha1("CONTENT"));
}

TEST(VerifyFile, WithoutReadingOnlyAStampStillMatchingTheFileCounts) {
    TempDir dir;
    auto f = dir.path() / "w.bin";
    write_file(f, "warm");
    set_mtime(f, 1'700'000'000);
    const std::string d = sha1("warm");
    // Right bytes but never verified: nothing vouches for them without a read.
    EXPECT_FALSE(fi::verified_without_reading(f, d, 4));
    EXPECT_TRUE(fi::verified_without_reading(f, "", 4));  // no digest: the size is all there is
    ASSERT_TRUE(fi::verify_file(f, d, 4));
    EXPECT_TRUE(fi::verified_without_reading(f, d, 4));
    // A size of 0 skips the caller's comparison; the stamp still has to match the file.
    EXPECT_TRUE(fi::verified_without_reading(f, d, 0));
    EXPECT_FALSE(fi::verified_without_reading(f, d, 5));
    EXPECT_FALSE(fi::verified_without_reading(f, sha1("other"), 4));
    // The file changed since: same size, a new time.
    write_file(f, "WARM");
    set_mtime(f, 1'700'000'100);
    EXPECT_FALSE(fi::verified_without_reading(f, d, 4));
    // Grown or gone.
    write_file(f, "warmer");
    // The caller's size is not compared here, but the stamp was made for 4 bytes and the file now
    // has 6.
    EXPECT_FALSE(fi::verified_without_reading(f, d, 0));
    std::filesystem::remove(f);
    EXPECT_FALSE(fi::verified_without_reading(f, d, 4));
}

// The stamp is stored under the path with one slash and must be found through the same path
// written with two.
TEST(VerifyFile, RedundantSeparatorsAreOneKey) {
    TempDir dir;
    auto f = dir.path() / "k.bin";
    write_file(f, "k");
    ASSERT_TRUE(fi::verify_file(f, sha1("k"), 1));
    EXPECT_TRUE(fi::stamp_for(dir.path().string() + "//k.bin"));
}

TEST(StampFile, SaveThenLoadCarriesStampsAcrossRuns) {
    TempDir dir;
    auto f = dir.path() / "s.bin";
    write_file(f, "stamped");
    ASSERT_TRUE(fi::verify_file(f, sha1("stamped"), 7));
    // The cache folder does not exist yet, so saving has to create it.
    auto stamp_file = dir.path() / "cache" / "verified-checksums-v1.json";
    fi::save(stamp_file);
    ASSERT_TRUE(std::filesystem::exists(stamp_file));
    // Saving goes through a temporary name beside the target, which must be gone once the stamp
    // file is in place.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cache" / "verified-checksums-v1.tmp"));
    auto text = read_file(stamp_file);
    EXPECT_EQ(text.find(' '), std::string::npos);
    auto doc = skerryclient_lib::Json::parse(text);
    auto entry = doc.at(f.string());
    EXPECT_EQ(entry.at("digest"), sha1("stamped"));
    EXPECT_EQ(entry.at("size"), 7);
    // Members in the declared order.
    EXPECT_LT(text.find("\"size\"", text.find(f.string())), text.find("\"modified\"", text.find(f.string())));
}

TEST(StampFile, LoadedOnceAndOnlyWhenEveryStampIsWhole) {
    TempDir dir;
    auto f = dir.path() / "trusted.bin";
    write_file(f, "real");
    set_mtime(f, 1'600'000'000);
    // Not the digest of the bytes in the file, so a successful check can come only from the loaded
    // stamp.
    const std::string claimed = sha1("claimed");
    auto stamps = dir.path() / "stamps.json";
    // Size and time match the file exactly: 4 bytes, and 1,600,000,000 seconds in nanoseconds. The
    // unknown member "extra" must not make the stamp invalid.
    const std::string good = "{\"" + f.string() + "\":{\"digest\":\"" + claimed +
                             "\",\"modified\":1600000000000000000,\"size\":4,\"extra\":1}}";
    write_file(stamps, good);
    fi::load_stamps(stamps);
    EXPECT_TRUE(fi::verify_file(f, claimed, 4));  // the loaded stamp is trusted

    // A second load of the same path does nothing, even after the file changed.
    write_file(stamps, "{}");
    fi::load_stamps(stamps);
    EXPECT_TRUE(fi::stamp_for(f));

    auto g = dir.path() / "other.bin";
    auto bad = dir.path() / "bad.json";
    // The first entry gives its members as an array in declared order (size, modified, digest).
    // The second has no digest, and that one gap discards the whole document.
    write_file(bad, "{\"" + g.string() + "\":[4,1,\"" + claimed + "\"],\"" + f.string() + "x\":{\"size\":1,\"modified\":1}}");
    fi::load_stamps(bad);
    EXPECT_FALSE(fi::stamp_for(g));  // one stamp lacks "digest": nothing of the file is used
}

}  // namespace
