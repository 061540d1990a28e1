// The hardware overview from measured facts.
#include <gtest/gtest.h>

#include "commands/hardware_metadata.hpp"
#include "platform/disks.hpp"

namespace commands = skerryclient_lib::commands;
namespace platform = skerryclient_lib::platform;
using skerryclient_lib::Json;

namespace {

// Checks how measured memory, disk and graphics facts become the JSON hardware overview, and how
// proc texts are parsed into such facts. The overview cases build their inputs by hand and read
// the answer by key, so they give the same result on any machine. Only the last parsing case also
// reads the memory of the machine it runs on.
constexpr std::uint64_t GiB = 1073741824;

TEST(HardwareMetadata, RecommendedMemoryFollowsTheThresholds) {
    // The size is rounded to whole MiB before it meets a limit. 4.0009765625 GiB is 4097 MiB and
    // passes the 4096 limit, 4096.5 rounds up and passes too, while 4096.49 rounds down and stays
    // in the lowest step.
    EXPECT_EQ(commands::recommended_memory_mb(4.0), 1024u);
    EXPECT_EQ(commands::recommended_memory_mb(4.0009765625), 2048u);
    EXPECT_EQ(commands::recommended_memory_mb(8.0), 2048u);
    EXPECT_EQ(commands::recommended_memory_mb(8.0009765625), 3072u);
    EXPECT_EQ(commands::recommended_memory_mb(4096.5 / 1024), 2048u);
    EXPECT_EQ(commands::recommended_memory_mb(4096.49 / 1024), 1024u);
    // A size that is not a number gets the lowest recommendation.
    EXPECT_EQ(commands::recommended_memory_mb(std::nan("")), 1024u);
}

TEST(HardwareMetadata, DisksTakeIndependentMaxima) {
    skerryclient_lib::hardware::HardwareInfo hw;
    hw.cpu = "Intel Core i7";
    hw.logical_cpus = 8;
    hw.total_memory_gb = 16;
    const platform::MemoryStatus memory{16 * GiB, 5 * GiB + 123};
    auto one = commands::hardware_metadata(hw, memory, {{"/", 500 * GiB, 120 * GiB}}, {});
    EXPECT_EQ(one.at("diskTotalGb"), 500.0);
    EXPECT_EQ(one.at("diskAvailableGb"), 120.0);
    EXPECT_EQ(one.at("diskUsedGb"), 380.0);
    EXPECT_EQ(one.at("ramTotalMb"), 16384);
    // The 123 odd bytes vanish in whole MiB, and used memory follows as 16384 - 5120 = 11264.
    EXPECT_EQ(one.at("ramAvailableMb"), 5120);
    EXPECT_EQ(one.at("ramUsedMb"), 11264);
    EXPECT_EQ(one.at("renderer"), "Native OpenGL");
    EXPECT_EQ(one.at("recommendedMemoryMb"), 3072);
    EXPECT_EQ(one.at("autoMemoryMaxMb"), 3072);
    EXPECT_EQ(one.at("threads"), 8);
    EXPECT_EQ(one.at("cpuModel"), "Intel Core i7");
    EXPECT_EQ(one.at("os"), "macos");
    EXPECT_EQ(one.size(), 19u);

    // Total and available may come from different disks: 250 from the first, 90 from the second.
    // Used is the difference of those two maxima, 160, and not the first disk's own 240.
    auto two = commands::hardware_metadata(hw, memory, {{"/a", 250 * GiB, 10 * GiB}, {"/b", 100 * GiB, 90 * GiB}}, {});
    EXPECT_EQ(two.at("diskTotalGb"), 250.0);
    EXPECT_EQ(two.at("diskAvailableGb"), 90.0);
    EXPECT_EQ(two.at("diskUsedGb"), 160.0);

    auto none = commands::hardware_metadata(hw, memory, {}, {});
    // Without disks the three keys stay in the object as null, so the key count does not change.
    EXPECT_EQ(none.size(), 19u);
    EXPECT_EQ(none.at("diskTotalGb"), nullptr);
    EXPECT_EQ(none.at("diskUsedGb"), nullptr);
    EXPECT_EQ(none.at("diskAvailableGb"), nullptr);

    skerryclient_lib::renderer::RendererCandidate mesa;
    mesa.renderer = skerryclient_lib::renderer::RendererId::MESA_LLVM_PIPE;
    EXPECT_EQ(commands::hardware_metadata(hw, memory, {}, {mesa}).at("renderer"), "Mesa software fallback");
}

TEST(HardwareMetadata, MemoryAndMountsAreReadFromProcTexts) {
    auto m = platform::parse_memory_status("MemTotal:       16318480 kB\nMemFree: 1 kB\nMemAvailable:    9000000 kB\n");
    EXPECT_EQ(m.total_bytes, 16318480ull * 1024);
    EXPECT_EQ(m.available_bytes, 9000000ull * 1024);
    // The second mount of /dev/sda1 is dropped, proc and tmpfs have no device behind them, and the
    // octal escape \040 becomes a space.
    const auto mounts = platform::block_device_mounts(
        "proc /proc proc rw 0 0\n/dev/sda1 / ext4 rw 0 0\n/dev/sda1 /var/lib/docker ext4 rw 0 0\n"
        "tmpfs /tmp tmpfs rw 0 0\n/dev/sdb1 /mnt/My\\040Disk ext4 rw 0 0\n");
    EXPECT_EQ(mounts, (std::vector<std::string>{"/", "/mnt/My Disk"}));
    EXPECT_GT(platform::read_memory_status().total_bytes, 0u);
}

}  // namespace
