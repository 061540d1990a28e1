/*
 * Checks how GPU names map to small class numbers and how a cursor splits a combined report into
 * single names. Each classify_gpu_name call takes the next piece from the cursor, moves it on and
 * returns that piece's class, until kGpuNamesEnd says that nothing is left. The first test looks
 * at one name at a time, the second at the walk across " / " separators.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/gpu_class.hpp"

namespace {

using skerryclient_lib::hardware::classify_gpu_name;
using skerryclient_lib::hardware::GpuNameCursor;
using skerryclient_lib::hardware::kGpuNamesEnd;

// Collects the class of each piece and keeps the end marker in the result, so a test also sees
// where the walk stopped.
std::vector<int> classes_of(const std::string& gpu) {
    GpuNameCursor cursor(gpu);
    std::vector<int> out;
    // The limit of 10 calls keeps a cursor that fails to reach its end from hanging the test; the
    // missing end marker then fails the comparison.
    for (int i = 0; i < 10; ++i) {
        const auto c = classify_gpu_name(cursor);
        out.push_back(c);
        if (c == kGpuNamesEnd) break;
    }
    return out;
}

struct Case {
    const char* name;
    int expected;
};

TEST(GpuClass, ClassifiesReportedNames) {
    // Neighbouring rows pin down rule order and number matching: "5300" gives 1 but "530" gives 3,
    // and "GT 750M" gives 4 but "GT 730" gives 2. A reordered rule can change one row of such a
    // pair and not the other.
    const Case cases[] = {
        {"Intel(R) HD Graphics 5000", 1},   // legacy wins over the current "... 500"
        {"Intel(R) HD Graphics 5300", 1},
        {"Intel(R) HD Graphics 530", 3},
        {"Intel(R) UHD Graphics 630", 3},
        {"Intel Iris Plus Graphics 655", 6},
        {"Intel Iris Xe Graphics", 6},
        {"Intel GMA 950", 1},
        {"Microsoft Basic Render Driver", 0},
        {"Intel Basic Display Adapter", 9},  // a vendor word skips the basic-adapter rule
        {"NVIDIA GeForce GTX 1080", 4},
        {"NVIDIA GeForce 940MX", 2},
        {"NVIDIA GeForce GT 750M", 4},
        {"NVIDIA GeForce GT 730", 2},
        {"NVIDIA Quadro NVS 295", 2},
        {"AMD Radeon RX 6800 XT", 7},
        {"AMD Radeon Pro 5500M", 8},
        {"Radeon\xE2\x84\xA2 RX 580", 7},
        {"AMD Radeon HD 7970", 2},
        {"AMD Radeon Vega 8 Graphics", 3},
        {"Intel Arc A770", 5},
        {"Apple M1 Pro", 9},
        {"GPU detection deferred", 9},
        {"GPU detection unavailable", 9},
        {"  iNTeL(tm)\t(R)  uhd   GRAPHICS\n630 ", 3},
        {"AMD\xC2\xA0Radeon\xE3\x80\x80RX 7900", 7},  // no-break and ideographic spaces collapse too
    };
    for (const auto& c : cases) {
        GpuNameCursor cursor(c.name);
        EXPECT_EQ(classify_gpu_name(cursor), c.expected) << c.name;
    }
}

TEST(GpuClass, CursorWalksThePiecesBetweenSeparators) {
    // An empty text still counts as one piece, so class 9 comes before the end marker. The same
    // holds for the empty piece after a trailing separator.
    EXPECT_EQ(classes_of(""), (std::vector<int>{9, kGpuNamesEnd}));
    EXPECT_EQ(classes_of("Intel Arc A770 / NVIDIA GeForce RTX 4090"), (std::vector<int>{5, 4, kGpuNamesEnd}));
    EXPECT_EQ(classes_of("Intel Arc A770 / "), (std::vector<int>{5, 9, kGpuNamesEnd}));
    // "/" without the blanks around it is part of a name.
    EXPECT_EQ(classes_of("Intel Arc/NVIDIA"), (std::vector<int>{4, kGpuNamesEnd}));

    // Reading past the end is allowed: the marker is returned again on further calls.
    GpuNameCursor cursor("AMD");
    EXPECT_EQ(classify_gpu_name(cursor), 8);
    EXPECT_EQ(classify_gpu_name(cursor), kGpuNamesEnd);
    EXPECT_EQ(classify_gpu_name(cursor), kGpuNamesEnd);
}

}  // namespace
