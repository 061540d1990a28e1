#pragma once
// A small Forge-style installer the tests compile with the machine's JDK. Run as
// `java -jar installer.jar --installClient DIR`, it records that it ran (DIR/installer-ran.txt:
// its pid, whether launcher_profiles.json was there, its arguments), then by its mode writes
// versions/ID/ID.json from the JSON it carries (as a real installer does), fails, or hangs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>

#include "base/process.hpp"
#include "loader_test_files.hpp"
#include "minecraft/zip_builder.hpp"

namespace skerry_test::loaders {

inline constexpr const char* kInstallerSource = R"JAVA(
import java.io.InputStream;
import java.nio.file.*;
import java.util.Properties;

public class Installer {
    public static void main(String[] args) throws Exception {
        if (args.length != 2 || !args[0].equals("--installClient")) {
            System.err.println("usage: --installClient DIR");
            System.exit(2);
        }
        Path dir = Paths.get(args[1]);
        Properties p = new Properties();
        try (InputStream in = Installer.class.getResourceAsStream("/installer.properties")) { p.load(in); }
        boolean profiles = Files.isRegularFile(dir.resolve("launcher_profiles.json"));
        Files.writeString(dir.resolve("installer-ran.txt"),
            ProcessHandle.current().pid() + "\n" + (profiles ? "profiles" : "no-profiles") + "\n" + String.join(" ", args) + "\n");
        String mode = p.getProperty("mode", "install");
        if (mode.equals("hang")) { Thread.sleep(Long.MAX_VALUE); }
        if (mode.equals("fail")) {
            System.out.println("  Processor failed on stdout only  ");
            System.exit(1);
        }
        if (!profiles) {
            System.err.println("There is no minecraft launcher profile in " + dir + ", you need to run the launcher first!");
            System.exit(1);
        }
        if (mode.equals("nothing")) return;
        String id = p.getProperty("id");
        Path target = dir.resolve("versions").resolve(id).resolve(id + ".json");
        Files.createDirectories(target.getParent());
        try (InputStream in = Installer.class.getResourceAsStream("/version.json")) {
            Files.copy(in, target, StandardCopyOption.REPLACE_EXISTING);
        }
        System.out.println("Successfully installed client profile " + id);
    }
}
)JAVA";

// The compiled class, built once per test program.
inline const std::string& installer_class() {
    static std::once_flag once;
    static std::string bytes;
    std::call_once(once, [] {
        const auto dir =
            std::filesystem::temp_directory_path() / ("skerry-installer-src-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        write_bytes(dir / "Installer.java", kInstallerSource);
        auto out =
            skerryclient_lib::process::run("javac", {"-d", dir.string(), (dir / "Installer.java").string()});
        if (out && out->status.success())
            bytes = read_bytes(dir / "Installer.class");
        else
            ADD_FAILURE() << "javac failed: " << (out ? out->stderr_text : out.error().message());
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    });
    return bytes;
}

// The installer JAR's bytes: mode "install", "fail", "hang" or "nothing"; `id` and `version_json`
// are what "install" writes.
inline std::string installer_jar(const std::string& mode, const std::string& id = "",
                                 const std::string& version_json = "{}") {
    const auto file = std::filesystem::temp_directory_path() /
                      ("skerry-installer-" + std::to_string(::getpid()) + "-" + mode + "-" + id + ".jar");
    skerry_test::minecraft::write_zip(
        file, {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: Installer\r\n\r\n"},
               {"Installer.class", installer_class()},
               {"installer.properties", "mode=" + mode + "\nid=" + id + "\n"},
               {"version.json", version_json}});
    std::string bytes = read_bytes(file);
    std::filesystem::remove(file);
    return bytes;
}

}  // namespace skerry_test::loaders
