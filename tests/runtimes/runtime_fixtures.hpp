/*
 * Builds throwaway inputs for runtime tests and records what the code under test reports. The Java
 * programs are small shell scripts, so a version probe can really run them. A TarGz collects
 * entries in memory through chained calls and touches the disk only in write(), which turns the
 * list into a gzip-compressed tar in the order the entries were added. EventLog accepts events
 * from any thread and hands out copies, with one mutex guarding the list.
 */
#pragma once
// Helpers of the runtime suites: fake Java programs, tar.gz archives built in the test, and an
// event recorder.
#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/events.hpp"
#include "base/json.hpp"
#include "minecraft/zip_builder.hpp"
#include "support/scratch_dir.hpp"

namespace runtimes_test {

namespace stdfs = std::filesystem;
using skerryclient_lib::Json;

// A shell script that answers -version like a JDK of `version` (on standard error, as Java does).
inline std::string java_script(const std::string& version, int exit_code = 0) {
    // The version stands in double quotes on the first line, as a version parser expects. The exit
    // comes last, so a script with a failing code still prints its version first.
    return "#!/bin/sh\necho 'openjdk version \"" + version + "\" 2025-10-21' >&2\n"
           "echo 'OpenJDK Runtime Environment (build " + version + ")' >&2\nexit " + std::to_string(exit_code) + "\n";
}

inline stdfs::path write_executable(const stdfs::path& path, const std::string& body) {
    stdfs::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of this statement. The whole body is
    // therefore on disk before the mode changes, and no write handle remains that would keep Linux
    // from executing the script.
    std::ofstream(path, std::ios::binary) << body;
    stdfs::permissions(path, stdfs::perms::owner_all | stdfs::perms::group_read | stdfs::perms::group_exec |
                                 stdfs::perms::others_read | stdfs::perms::others_exec);
    return path;
}

// A Fabric mod JAR whose fabric.mod.json names `mod_id`; `salt` makes JARs of one id differ.
inline stdfs::path write_mod_jar(const stdfs::path& path, const std::string& mod_id, const std::string& salt = "") {
    skerry_test::minecraft::write_zip(
        path, {{"fabric.mod.json", Json{{"id", mod_id}, {"version", "1.0"}}.dump()}, {"salt.txt", salt}});
    return path;
}

inline std::string mod_jar_bytes(const stdfs::path& scratch, const std::string& mod_id, const std::string& salt = "") {
    // The salt's hash goes into the file name, so JARs of one id with different salts do not
    // overwrite each other in the scratch folder.
    const auto path = write_mod_jar(scratch / ("jar-" + mod_id + "-" + std::to_string(std::hash<std::string>{}(salt)) + ".jar"),
                                    mod_id, salt);
    return skerry_test::read_file(path);
}

// A tar.gz written entry by entry.
class TarGz {
public:
    struct Entry {
        enum class Type { file, dir, symlink, hardlink } type;
        std::string name;
        std::string data;  // file content, or the link target
        int mode = 0644;
    };
    // Names and link targets are stored unchecked, so a test can add absolute paths or ".."
    // components.
    TarGz& file(std::string name, std::string data, int mode = 0644) {
        entries_.push_back({Entry::Type::file, std::move(name), std::move(data), mode});
        return *this;
    }
    TarGz& dir(std::string name) {
        entries_.push_back({Entry::Type::dir, std::move(name), {}, 0755});
        return *this;
    }
    TarGz& symlink(std::string name, std::string target) {
        entries_.push_back({Entry::Type::symlink, std::move(name), std::move(target), 0777});
        return *this;
    }
    TarGz& hardlink(std::string name, std::string target) {
        entries_.push_back({Entry::Type::hardlink, std::move(name), std::move(target), 0644});
        return *this;
    }
    // A Java home laid out as a macOS Temurin archive: <top>/Contents/Home/bin/java.
    TarGz& macos_jdk(const std::string& top, const std::string& version) {
        // Only bin gets a directory entry. The folders lib and MacOS are implied by the names
        // below them, so the unpacker has to create them itself.
        dir(top + "/Contents/Home/bin");
        file(top + "/Contents/Home/bin/java", java_script(version), 0755);
        file(top + "/Contents/Home/release", "JAVA_VERSION=\"" + version + "\"\n");
        // This link reaches from MacOS into Home and needs the full tree. The one in bin stays
        // inside Home, so it still resolves when Home alone is moved.
        symlink(top + "/Contents/MacOS/libjli.dylib", "../Home/lib/libjli.dylib");
        file(top + "/Contents/Home/lib/libjli.dylib", "jli");
        symlink(top + "/Contents/Home/bin/libjli.dylib", "../lib/libjli.dylib");
        return *this;
    }

    void write(const stdfs::path& out) const {
        struct archive* a = archive_write_new();
        archive_write_add_filter_gzip(a);
        archive_write_set_format_pax_restricted(a);
        if (archive_write_open_filename(a, out.c_str()) != ARCHIVE_OK) throw std::runtime_error("tar open");
        for (const auto& e : entries_) {
            struct archive_entry* entry = archive_entry_new();
            archive_entry_set_pathname(entry, e.name.c_str());
            archive_entry_set_perm(entry, static_cast<mode_t>(e.mode));
            switch (e.type) {
                case Entry::Type::file:
                    archive_entry_set_filetype(entry, AE_IFREG);
                    // Tar stores the size in the header ahead of the data, so it must be set
                    // before the header is written.
                    archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
                    break;
                case Entry::Type::dir: archive_entry_set_filetype(entry, AE_IFDIR); break;
                case Entry::Type::symlink:
                    archive_entry_set_filetype(entry, AE_IFLNK);
                    archive_entry_set_symlink(entry, e.data.c_str());
                    break;
                case Entry::Type::hardlink:
                    // A hard link is a regular-file entry that names another entry. It gets no
                    // size and no data.
                    archive_entry_set_filetype(entry, AE_IFREG);
                    archive_entry_set_hardlink(entry, e.data.c_str());
                    break;
            }
            archive_write_header(a, entry);
            if (e.type == Entry::Type::file) archive_write_data(a, e.data.data(), e.data.size());
            archive_entry_free(entry);
        }
        // Closing writes the end of the archive and flushes the gzip stream; before that the file
        // is incomplete.
        archive_write_close(a);
        archive_write_free(a);
    }

private:
    std::vector<Entry> entries_;
};

// Bytes that do not compress, so that an archive has a known, larger size.
inline std::string noise(std::size_t size, unsigned seed = 7) {
    std::mt19937 gen(seed);
    std::string out(size, '\0');
    // Keeps the low eight bits of each draw. The fixed seed gives the same bytes on each run.
    for (auto& c : out) c = static_cast<char>(gen());
    return out;
}

class EventLog final : public skerryclient_lib::EventSink {
public:
    void emit(const std::string& event, const Json& payload) override {
        // The lock is held while on_event runs, so a callback must not call events(), stages() or
        // clear() on this log: the mutex is not recursive.
        std::lock_guard lock(mutex_);
        events_.emplace_back(event, payload);
        if (on_event) on_event(event, payload);
    }
    std::vector<std::pair<std::string, Json>> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<std::string> stages() const {
        std::vector<std::string> out;
        // Works on the copy from events(), which takes the lock itself. A payload without a stage
        // adds an empty string, so positions match the events.
        for (const auto& [name, payload] : events()) out.push_back(payload.value("stage", ""));
        return out;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }
    std::function<void(const std::string&, const Json&)> on_event;

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, Json>> events_;
};

}  // namespace runtimes_test
