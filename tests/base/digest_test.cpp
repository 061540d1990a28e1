/*
 * Checks digests in three ways: fixed answers for short inputs, the incremental hasher against the
 * one-shot helper, and file digests against the command line tools of the system. The file tests
 * write into a scratch directory, and failures are read from the returned result.
 */
#include "base/digest.hpp"

#include <gtest/gtest.h>

#include <random>

#include "base/process.hpp"
#include "support/scratch_dir.hpp"

using namespace skerryclient_lib;
using digest::Algorithm;

namespace {

struct Vector {
    Algorithm algorithm;
    std::string input;
    std::string hex;
};

TEST(Digest, KnownVectors) {
    const Vector vectors[] = {
        {Algorithm::md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {Algorithm::md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {Algorithm::sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {Algorithm::sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {Algorithm::sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {Algorithm::sha512, "abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
         "454d4423643ce80e2a9ac94fa54ca49f"},
    };
    for (const auto& v : vectors) EXPECT_EQ(digest::hex_of_bytes(v.algorithm, v.input), v.hex) << v.input;
}

TEST(Digest, IncrementalMatchesOneShotAndRestartsAfterFinish) {
    std::string data(100000, '\0');
    // The byte value wraps at 256: i = 36 gives 255 and i = 37 gives 262, stored as 6.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + 3);
    digest::Hasher hasher(Algorithm::sha256);
    // 4093 is odd, so the pieces do not line up with SHA-256's 64-byte blocks and the hasher has
    // to carry leftovers between updates. The 25th piece is cut by substr to 1768 bytes.
    for (std::size_t i = 0; i < data.size(); i += 4093) hasher.update(std::string_view(data).substr(i, 4093));
    EXPECT_EQ(hasher.finish_hex(), digest::sha256_hex(data));
    // No reset call stands between the two digests; bytes or a length left from the first run
    // would change this one.
    hasher.update("abc");
    EXPECT_EQ(hasher.finish_hex(), digest::sha256_hex("abc"));
}

// A file larger than one read block, checked against the system's own tools.
TEST(Digest, FileDigestsAgreeWithCoreutils) {
    skerry_test::ScratchDir dir;
    // The fixed seed gives the same file on each run, so a mismatch can be repeated.
    std::mt19937 random(42);
    std::string data(3 * (1 << 20) + 12345, '\0');
    for (char& c : data) c = static_cast<char>(random());
    auto file = dir.write("blob.bin", data);

    const std::pair<Algorithm, const char*> tools[] = {
        {Algorithm::sha1, "sha1sum"}, {Algorithm::sha256, "sha256sum"}, {Algorithm::sha512, "sha512sum"},
        {Algorithm::md5, "md5sum"}};
    for (const auto& [algorithm, tool] : tools) {
        auto out = process::run(tool, {file.string()});
        ASSERT_TRUE(out) << out.error().chain();
        // The tools print the digest, then spaces and the file name, so the text before the first
        // space is the digest.
        std::string expected = out->stdout_text.substr(0, out->stdout_text.find(' '));
        auto ours = digest::hex_of_file(algorithm, file);
        ASSERT_TRUE(ours) << ours.error().chain();
        EXPECT_EQ(*ours, expected) << tool;
    }
}

TEST(Digest, MissingFileNamesThePath) {
    skerry_test::ScratchDir dir;
    auto result = digest::sha1_file(dir / "absent.jar");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "Could not read " + (dir / "absent.jar").string());
    // The top message holds the path alone; the system's reason, here number 2 for a missing file,
    // is found through the chain.
    EXPECT_NE(result.error().chain().find("(os error 2)"), std::string::npos);
}

}  // namespace
