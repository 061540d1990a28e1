/*
 * Tests how hardware facts are gathered: report texts are parsed, programs are run for the GPU,
 * driver and Java entries, and fixed texts fill in whatever could not be found. Most detection
 * tests pass detect_with a made-up machine and small shell scripts, so the result does not depend
 * on the host. Two tests do run on the real machine, one for the startup variant that defers the
 * GPU, driver and Java entries and one for full detection. The last part covers the readers for
 * proc, sysfs and os-release data.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/hardware.hpp"
#include "core/hardware_detect.hpp"
#include "core_test_home.hpp"
#include "platform/system_info.hpp"
#include "platform/system_tools.hpp"

namespace core_test {
namespace {

using namespace skerryclient_lib;
using hardware::child_program;
using hardware::DetectionPrograms;
using hardware::detect_with;
using hardware::parse_display_report;

const stdfs::path kFixtures = stdfs::path(SKERRY_FIXTURES_DIR) / "core";

// Gives each test its own folder for fake report programs. They are real child processes, so
// starting, output streams and failure to start are exercised as well as parsing.
class FakePrograms : public ::testing::Test {
protected:
    skerry_test::ScratchDir scratch;
    // Members are initialised in declaration order, so scratch has to stay above this line.
    stdfs::path dir = scratch.path();

    // A real executable script that stands in for one report program.
    hardware::Program script(const std::string& name, const std::string& body) {
        const stdfs::path path = dir / name;
        write_file(path, "#!/bin/sh\n" + body + "\n");
        stdfs::permissions(path, stdfs::perms::owner_all);
        return child_program(path.string(), {});
    }
    // Nothing is written at this path, so starting the program fails.
    hardware::Program missing(const std::string& name) { return child_program((dir / name).string(), {}); }

    // The memory is 16 * 2^30 bytes and so reads as 16.0 GB. There is one name per logical
    // processor: two entries give a count of 2, and the first one, with its blanks trimmed,
    // becomes the CPU name.
    platform::SystemInfo machine{17179869184ULL, {"  Apple M2 Pro \n", "Apple M2 Pro"}};
};

TEST(DisplayReport, CollectsDistinctChipsetModelsInOrder) {
    EXPECT_EQ(parse_display_report(read_file(kFixtures / "displays-two-adapters.txt")),
              (std::vector<std::string>{"Intel UHD Graphics 630", "AMD Radeon Pro 5500M"}));
    // Blanks before the label and around the value are dropped, and the repeated A is listed once,
    // at its first position.
    EXPECT_EQ(parse_display_report("Chipset Model: A\n\t  Chipset Model:   B  \r\nChipset Model: A\n"),
              (std::vector<std::string>{"A", "B"}));
    // Other letter case, the words later in the line and empty values do not count.
    EXPECT_TRUE(parse_display_report("chipset model: A\nGPU Chipset Model: B\nChipset Model:   \n").empty());
    EXPECT_TRUE(parse_display_report("").empty());
    // Output is read as UTF-8 with invalid bytes replaced.
    EXPECT_EQ(parse_display_report("Chipset Model: GPU \xff\n"), std::vector<std::string>{"GPU \xEF\xBF\xBD"});
}

TEST_F(FakePrograms, FullDetectionParsesTheThreeReports) {
    // The Java script writes its banner to the error stream, where a JDK prints its version, and
    // other text to standard output. The expected result holds the first banner line alone.
    const DetectionPrograms programs{
        .display_report = script("system_profiler", "cat '" + (kFixtures / "displays-two-adapters.txt").string() + "'"),
        .version_report = script("sw_vers", "echo 14.5"),
        .java = script("java", "cat '" + (kFixtures / "java-version-banner.txt").string() + "' >&2; echo ignored"),
    };
    const auto hw = detect_with(machine, programs);
    EXPECT_EQ(hw.cpu, "Apple M2 Pro");
    EXPECT_EQ(hw.logical_cpus, 2u);
    EXPECT_EQ(hw.total_memory_gb, 16.0);
    EXPECT_EQ(hw.gpu, "Intel UHD Graphics 630 / AMD Radeon Pro 5500M");
    EXPECT_EQ(hw.gpu_driver, "macOS 14.5");
    EXPECT_EQ(hw.java, "openjdk version \"17.0.13\" 2024-10-15");
}

TEST_F(FakePrograms, NoAdapterSkipsTheVersionReport) {
    // The label has no value, so no adapter is found. The version script would leave a file named
    // "ran" behind, which makes it visible whether it was started at all.
    const DetectionPrograms programs{
        .display_report = script("system_profiler", "echo 'Chipset Model:'; exit 3"),
        .version_report = script("sw_vers", "touch '" + (dir / "ran").string() + "'"),
        .java = script("java", "echo 'only on stdout'"),
    };
    const auto hw = detect_with(machine, programs);
    EXPECT_EQ(hw.gpu, "GPU detection unavailable");
    EXPECT_EQ(hw.gpu_driver, "Unknown GPU driver");
    EXPECT_FALSE(stdfs::exists(dir / "ran"));
    // Java started but wrote nothing to its error stream, which differs from not being found and
    // gets its own text.
    EXPECT_EQ(hw.java, "Java detected");
}

TEST_F(FakePrograms, ProgramsThatCannotStartLeaveFixedTexts) {
    const DetectionPrograms none{missing("system_profiler"), missing("sw_vers"), missing("java")};
    auto hw = detect_with(machine, none);
    EXPECT_EQ(hw.gpu, "GPU detection unavailable");
    EXPECT_EQ(hw.gpu_driver, "Unknown GPU driver");
    EXPECT_EQ(hw.java, "Java not found in PATH");

    // The error stream starts with an empty line here. That first line is taken as it is, so the
    // Java entry is empty and does not become "Java detected".
    const DetectionPrograms no_sw_vers{script("system_profiler", "echo 'Chipset Model: Apple M2'"), missing("sw_vers"),
                                       script("java", "printf '\\nsecond line' >&2")};
    hw = detect_with(machine, no_sw_vers);
    EXPECT_EQ(hw.gpu, "Apple M2");
    EXPECT_EQ(hw.gpu_driver, "macOS");
    EXPECT_EQ(hw.java, "");

    // A version program that runs but prints nothing leaves "macOS " with its trailing blank,
    // while one that cannot start gives "macOS". The Java line also loses its carriage return and
    // outer blanks.
    const DetectionPrograms silent_sw_vers{script("system_profiler", "echo 'Chipset Model: Apple M2'"),
                                           script("sw_vers", "true"), script("java", "printf ' v1 \\r\\nv2' >&2")};
    hw = detect_with(machine, silent_sw_vers);
    EXPECT_EQ(hw.gpu_driver, "macOS ");
    EXPECT_EQ(hw.java, "v1");
}

TEST(HardwareInfo, ProcessorAndMemoryFromTheReader) {
    // One byte above 16 GB must add exactly 2^-30, so the size is not rounded to whole gigabytes.
    // The sum fits a double exactly, which is why plain equality works.
    auto hw = hardware::from_system_info({17179869184ULL + 1, {}});
    EXPECT_EQ(hw.total_memory_gb, 16.0 + std::ldexp(1.0, -30));
    EXPECT_EQ(hw.cpu, "Unknown CPU");
    EXPECT_EQ(hw.logical_cpus, 0u);
    EXPECT_EQ(hardware::from_system_info({0, {" \t "}}).cpu, "Unknown CPU");
    // The literal is split after \xA0 because the A of "Apple" is a hex digit and would be read as
    // part of the escape. The no-break space and the em space around the name must be trimmed like
    // ordinary blanks.
    EXPECT_EQ(hardware::from_system_info({0, {"\xC2\xA0" "Apple M2" "\xE2\x80\x83", "x"}}).cpu, "Apple M2");
    EXPECT_EQ(hw.gpu, "GPU detection deferred");
    EXPECT_EQ(hw.gpu_driver, "GPU driver detection deferred");
    EXPECT_EQ(hw.java, "Java detection deferred");
}

TEST(HardwareInfo, StartupDetectionOnThisMachineRunsNoProgram) {
    const auto hw = hardware::HardwareInfo::detect_startup();
    EXPECT_GT(hw.total_memory_gb, 0.0);
    EXPECT_GT(hw.logical_cpus, 0u);
    EXPECT_NE(hw.cpu, "");
    EXPECT_EQ(hw.gpu, "GPU detection deferred");
    EXPECT_EQ(hw.gpu_driver, "GPU driver detection deferred");
    EXPECT_EQ(hw.java, "Java detection deferred");
}

TEST(HardwareInfo, FullDetectionOnThisMachineFindsTheJdk) {
    // This needs a working Java on the machine that runs the test: neither "Java not found in
    // PATH" nor "Java detected" contains the word "version".
    const auto hw = hardware::HardwareInfo::detect();
    EXPECT_NE(hw.java.find("version"), std::string::npos) << hw.java;
    EXPECT_NE(hw.gpu, "GPU detection deferred");
}

TEST(SystemInfo, ParsesProcAndMeminfo) {
    // The value is in units of 1024 bytes, and its line need not come first. A text without it
    // gives 0.
    EXPECT_EQ(platform::parse_meminfo_total("MemFree: 1 kB\nMemTotal:       24678068 kB\n"), 24678068ULL * 1024);
    EXPECT_EQ(platform::parse_meminfo_total("nothing"), 0u);
    const std::string cpuinfo =
        "processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD EPYC 7B13\n\n"
        "processor\t: 1\nmodel name\t: AMD EPYC 7B13\n\nprocessor\t: 2\n";
    // The third processor has no model name and yields an empty string. Dropping it would make the
    // list shorter than the number of processors.
    EXPECT_EQ(platform::parse_cpuinfo_brands(cpuinfo), (std::vector<std::string>{"AMD EPYC 7B13", "AMD EPYC 7B13", ""}));
}

TEST_F(FakePrograms, StandInsReportFromSysfsAndOsRelease) {
    // Three devices are laid out the way sysfs shows them. The two with class 0x030000 are
    // reported, and the one with 0x020000 must be left out.
    platform::SystemToolSources sources{dir / "devices", dir / "pci.ids", dir / "none", dir / "os-release"};
    write_file(dir / "devices" / "0000:00:02.0" / "class", "0x030000\n");
    write_file(dir / "devices" / "0000:00:02.0" / "vendor", "0x10de\n");
    write_file(dir / "devices" / "0000:00:02.0" / "device", "0x1f07\n");
    write_file(dir / "devices" / "0000:00:03.0" / "class", "0x020000\n");  // a network card
    write_file(dir / "devices" / "0000:00:03.0" / "vendor", "0x8086\n");
    write_file(dir / "devices" / "0000:00:03.0" / "device", "0x100e\n");
    write_file(dir / "devices" / "0000:00:04.0" / "class", "0x030000\n");
    write_file(dir / "devices" / "0000:00:04.0" / "vendor", "0x8086\n");
    write_file(dir / "devices" / "0000:00:04.0" / "device", "0x9bc4\n");
    // Device 1f07 is listed under vendor 10de, so the name in its brackets is used after the
    // vendor's short name. Device 9bc4 is not listed under 8086, so its raw id ends the name
    // "Intel Graphics 9bc4".
    write_file(dir / "pci.ids", "# comment\n10de  NVIDIA Corporation\n\t1f07  TU106 [GeForce RTX 2070 Rev. A]\n"
                                "\t\t1043 8670  sub\n8086  Intel Corporation\n\t1000  other\n");
    write_file(dir / "os-release", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n");

    EXPECT_EQ(parse_display_report(platform::display_report(sources)),
              (std::vector<std::string>{"NVIDIA GeForce RTX 2070 Rev. A", "Intel Graphics 9bc4"}));
    EXPECT_EQ(platform::product_version(sources), "12\n");
    // A device folder that does not exist gives a report without adapters.
    EXPECT_TRUE(parse_display_report(platform::display_report({dir / "no-bus"})).empty());
}

}  // namespace
}  // namespace core_test
