// The launcher's own runtimes and the system Javas, over folders of fake Java programs.
#include <gtest/gtest.h>

#include "runtime_fixtures.hpp"
#include "runtimes/java.hpp"

namespace java = skerryclient_lib::java;
namespace paths = skerryclient_lib::paths;
using namespace runtimes_test;

namespace {

// Checks how Java programs are found, probed and started, using shell scripts that print a version
// banner in place of real JVMs. The launcher's own runtimes live under app, and the system ones in
// jvm and Library folders beside it, all inside one scratch home. Cases lay out folders first,
// then describe the places to search with a JavaLocations value, so the Javas of the real machine
// do not take part. SetUp must have created the app folders before a case uses them.
class JavaDiscovery : public ::testing::Test {
protected:
    void SetUp() override {
        app = paths::AppPaths::for_root(home.path() / "root");
        ASSERT_TRUE(app.ensure());
    }
    // A JVM folder entry as Debian lays them out: <jvm>/<name>/bin/java.
    stdfs::path system_java(const std::string& name, const std::string& version) {
        return write_executable(home / ("jvm/" + name + "/bin/java"), java_script(version));
    }
    stdfs::path managed_java(unsigned major, const std::string& version) {
        return write_executable(java::bundled_executable(app, major), java_script(version));
    }
    // Leaves java_home, jdk_home and search_path unset. A case that needs them fills them in,
    // which keeps the order and number of candidates predictable.
    java::JavaLocations only_jvm_folder() const {
        java::JavaLocations where;
        where.bundle_roots = {home / "Library/Java/JavaVirtualMachines"};
        where.jvm_roots = {home / "jvm"};
        return where;
    }

    skerry_test::ScratchDir home;
    paths::AppPaths app;
};

TEST_F(JavaDiscovery, AFreshHomeListsFourRuntimesNoneInstalled) {
    const auto list = java::list_bundled(app);
    ASSERT_EQ(list.size(), 4u);
    // This order is fixed, and later cases rely on it: index 1 is Java 17 and index 2 is Java 21.
    const unsigned majors[] = {8, 17, 21, 25};
    const char* types[] = {"jre", "jre", "jre", "jdk"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list[i].major_version, majors[i]);
        EXPECT_EQ(list[i].image_type, types[i]);
        EXPECT_FALSE(list[i].installed);
        EXPECT_FALSE(list[i].path);
        // With nothing installed there is no program to ask, so the version is just the major as
        // text.
        EXPECT_EQ(list[i].version, std::to_string(majors[i]));
        EXPECT_EQ(list[i].name, "Java " + std::to_string(majors[i]));
    }
    EXPECT_EQ(java::check_default(app).to_json().at("path"), nullptr);
}

TEST_F(JavaDiscovery, AnInstalledRuntimeReportsItsProbedVersion) {
    const auto exe = managed_java(21, "21.0.5");
    const auto list = java::list_bundled(app);
    EXPECT_TRUE(list[2].installed);
    EXPECT_EQ(list[2].path, exe.string());
    EXPECT_EQ(list[2].version, "21.0.5");
    // A program that prints no version keeps the major as its version.
    write_executable(java::bundled_executable(app, 25), "#!/bin/sh\necho hello\n");
    // Being installed depends on the program file and not on its output, so this runtime counts
    // although its version could not be read.
    EXPECT_EQ(java::check_default(app).version, "25");
    EXPECT_TRUE(java::check_default(app).installed);
}

TEST_F(JavaDiscovery, ADirectoryNamedJavaIsNotARuntime) {
    // Creates a folder at the very path where the program should be. Mere existence of that path
    // is not enough.
    stdfs::create_directories(java::bundled_executable(app, 17));
    EXPECT_FALSE(java::list_bundled(app)[1].installed);
}

TEST_F(JavaDiscovery, TheOldLayoutMovesOnceAndNeverOverANewFolder) {
    // The old folders were named by major and image type, such as 17-jre. Listing the runtimes is
    // what moves them, with no separate migration call.
    write_executable(app.runtimes_dir / "17-jre/bin/java", java_script("17.0.9"));
    EXPECT_TRUE(java::list_bundled(app)[1].installed);
    EXPECT_FALSE(stdfs::exists(app.runtimes_dir / "17-jre"));
    EXPECT_TRUE(stdfs::exists(java::bundled_executable(app, 17)));

    write_executable(app.runtimes_dir / "25-jdk/bin/java", java_script("25.0.1"));
    // Even an empty folder at the new place blocks the move, so the old files stay where they are.
    stdfs::create_directories(java::runtime_directory(app, 25));
    // Called only for its side effect on the folders.
    java::list_bundled(app);
    EXPECT_TRUE(stdfs::exists(app.runtimes_dir / "25-jdk/bin/java"));
}

TEST_F(JavaDiscovery, CandidatesComeInOrderAndEnvironmentPathsAreNotTested) {
    write_executable(home / "Library/Java/JavaVirtualMachines/temurin-21.jdk/Contents/Home/bin/java", java_script("21"));
    // A bundle without a bin/java inside gives no candidate.
    stdfs::create_directories(home / "Library/Java/JavaVirtualMachines/empty.jdk");
    system_java("java-17-openjdk", "17.0.9");
    auto where = only_jvm_folder();
    where.java_home = (home / "nowhere").string();
    where.jdk_home = (home / "jvm/java-17-openjdk").string();
    const auto candidates = java::system_candidates(where);
    // The order is bundle folders, JVM folders, java_home, jdk_home. The two environment entries
    // are added untested: nowhere/bin/java is listed though it does not exist, and the Java 17
    // path appears twice.
    ASSERT_EQ(candidates.size(), 4u);
    EXPECT_EQ(candidates[0], home / "Library/Java/JavaVirtualMachines/temurin-21.jdk/Contents/Home/bin/java");
    EXPECT_EQ(candidates[1], home / "jvm/java-17-openjdk/bin/java");
    EXPECT_EQ(candidates[2], home / "nowhere/bin/java");
    EXPECT_EQ(candidates[3], home / "jvm/java-17-openjdk/bin/java");
    // The macOS list leaves out both environment entries, so two of the four remain.
    EXPECT_EQ(java::macos_candidates(where).size(), 2u);

    // The first "java" of the search path comes after the standard folders.
    write_executable(home / "path2/java", java_script("11.0.1"));
    write_executable(home / "path3/java", java_script("12.0.1"));
    where.search_path = {home / "path1", home / "path2", home / "path3"};
    const auto with_path = java::macos_candidates(where);
    ASSERT_EQ(with_path.size(), 3u);
    EXPECT_EQ(with_path[2], home / "path2/java");
}

TEST_F(JavaDiscovery, DetectionListsEachJavaOnceAndNeverTheLaunchersOwn) {
    system_java("java-17-openjdk-amd64", "17.0.9");
    // The link target is relative to the jvm folder, so both names resolve to the same program and
    // must give one entry.
    stdfs::create_symlink("java-17-openjdk-amd64", home / "jvm/default-java");
    system_java("temurin-8", "1.8.0_392");
    system_java("broken", "x");
    // Replaces the script written just before with one that fails without a banner, and such a
    // Java is left out of the result.
    write_executable(home / "jvm/broken/bin/java", "#!/bin/sh\nexit 1\n");
    const auto managed = managed_java(25, "25.0.1");
    stdfs::create_directories(home / "jvm/launcher-link/bin");
    // This link looks like a system Java but leads to the launcher's own runtime. It can only be
    // recognised once the link has been resolved.
    stdfs::create_symlink(managed, home / "jvm/launcher-link/bin/java");

    auto where = only_jvm_folder();
    where.java_home = (home / "jvm/java-17-openjdk-amd64").string();
    where.jdk_home = java::runtime_directory(app, 25).string();
    const auto found = java::detect_installations(app, where);
    // Several candidates shrink to two: the link and java_home repeat Java 17, the broken one is
    // dropped, and the launcher's runtime is excluded however it was reached.
    ASSERT_EQ(found.size(), 2u) << found.dump();
    EXPECT_EQ(found[0], (Json{{"displayName", "System Java 17"},
                              {"majorVersion", 17},
                              {"path", stdfs::canonical(home / "jvm/java-17-openjdk-amd64/bin/java").string()},
                              {"vendor", "System Java"},
                              {"version", "17.0.9"}}));
    // In the old numbering the major is the second part, so 1.8.0_392 is Java 8.
    EXPECT_EQ(found[1].at("majorVersion"), 8);
    EXPECT_EQ(found[1].at("displayName"), "System Java 8");
    EXPECT_EQ(found[1].at("version"), "1.8.0_392");
}

TEST_F(JavaDiscovery, TheSystemCheckStopsAtTheFirstJavaThatAnswers) {
    auto where = only_jvm_folder();
    EXPECT_FALSE(java::check_system(where));
    // Exits with 0 but prints nothing. A clean exit alone does not count as a working Java.
    write_executable(home / "jvm/a-silent/bin/java", "#!/bin/sh\n");
    EXPECT_FALSE(java::check_system(where));
    system_java("b-real", "21.0.1");
    EXPECT_TRUE(java::check_system(where));
}

TEST_F(JavaDiscovery, TheLaunchTestReportsTheRunOrTheStartFailure) {
    auto where = only_jvm_folder();
    // The blank first line on stderr must be skipped when the version line is picked. The result
    // is "first", trimmed and taken from stderr although stdout has text too.
    const auto exe = write_executable(home / "bin/java", "#!/bin/sh\necho '  ' >&2\necho ' first ' >&2\necho out\nexit 3\n");
    auto ran = java::test(exe.string(), where);
    // The program did start, so spawnError is null. The exit code 3 alone makes the run
    // unsuccessful.
    EXPECT_EQ(ran, (Json{{"exitCode", 3},
                         {"javaPath", exe.string()},
                         {"spawnError", nullptr},
                         {"stderr", "first"},
                         {"stdout", "out"},
                         {"success", false},
                         {"usedCreateNoWindow", false},
                         {"version", "first"}}));

    const auto missing = (home / "no/java").string();
    auto failed = java::test(missing, where);
    EXPECT_EQ(failed.at("success"), false);
    EXPECT_EQ(failed.at("exitCode"), nullptr);
    EXPECT_EQ(failed.at("stderr"), "");
    EXPECT_EQ(failed.at("stdout"), "");
    EXPECT_EQ(failed.at("spawnError"), "No such file or directory (os error 2)");
    // After a failed start the version key is missing altogether, not null.
    EXPECT_FALSE(failed.contains("version"));

    // Only a Java is started: another program, or a link to one, is refused without running.
    const auto marker = home / "ran";
    // If this script ever ran it would create the marker file, so the last check of the case
    // proves that none of the refused paths was started.
    const auto other = write_executable(home / "bin/not-java", "#!/bin/sh\ntouch '" + marker.string() + "'\n");
    stdfs::create_symlink(other, home / "bin/link");
    stdfs::create_directories(home / "linked/bin");
    // The link itself is called java, but its target is not. The name has to be judged on the
    // resolved file.
    stdfs::create_symlink(other, home / "linked/bin/java");
    for (const auto& path : {other, home / "bin/link", home / "linked/bin/java"}) {
        auto refused = java::test(path.string(), where);
        EXPECT_EQ(refused.at("success"), false);
        EXPECT_EQ(refused.at("spawnError"), "Not a Java executable: " + path.string());
    }
    EXPECT_EQ(java::test((home / "bin").string(), where).at("spawnError"), "Not a Java executable: " + (home / "bin").string());
    EXPECT_FALSE(stdfs::exists(marker));
}

TEST_F(JavaDiscovery, TheLaunchTestDefaultsToTheFirstStandardJava) {
    auto where = only_jvm_folder();
    const auto first = system_java("a-first", "21.0.1");
    system_java("b-second", "17.0.1");
    // No value, "auto" and blank text all mean the same: take the first candidate, here a-first.
    for (std::optional<std::string> given : {std::optional<std::string>(), std::optional<std::string>("auto"),
                                             std::optional<std::string>("   ")}) {
        auto ran = java::test(given, where);
        EXPECT_EQ(ran.at("javaPath"), first.string());
        EXPECT_EQ(ran.at("success"), true);
        EXPECT_EQ(ran.at("version"), "openjdk version \"21.0.1\" 2025-10-21");
    }
    // With no place to look, the bare name "java" is used.
    EXPECT_EQ(java::test(std::nullopt, java::JavaLocations{}).at("javaPath"), "java");
}

TEST_F(JavaDiscovery, FindsTheJavaHomeInsideAnUnpackedArchive) {
    write_executable(home / "x/jdk-25.0.1+8/Contents/Home/bin/java", java_script("25.0.1"));
    EXPECT_EQ(java::find_java_home(home / "x"), home / "x/jdk-25.0.1+8/Contents/Home");
    // A folder also counts as a Java home when it holds only javaw.exe. The file is found by name,
    // so its content does not matter.
    write_executable(home / "w/jdk/bin/javaw.exe", "MZ");
    EXPECT_EQ(java::find_java_home(home / "w"), home / "w/jdk");
    // Directory links are not followed (a link to a parent would never end).
    stdfs::create_directories(home / "loop/a");
    // The link leads from loop/a back to loop, so a search that followed it would go round without
    // end.
    stdfs::create_directory_symlink("..", home / "loop/a/up");
    EXPECT_EQ(java::find_java_home(home / "loop"), std::nullopt);
}

}  // namespace
