#include "core/storage.hpp"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_read.hpp"
#include "base/text.hpp"

namespace skerryclient_lib::fs {

namespace {

// Writers of one file share its side files, so they take turns. Keyed by the temporary path,
// which is what two targets such as "a.json" and "a.txt" have in common.
std::shared_ptr<std::mutex> writer_lock_for(const stdfs::path& temp) {
    static std::mutex table_lock;
    static std::map<std::string, std::shared_ptr<std::mutex>> locks;
    std::error_code ec;
    stdfs::path key = stdfs::absolute(temp, ec).lexically_normal();
    if (ec) key = temp.lexically_normal();
    std::lock_guard guard(table_lock);
    auto& slot = locks[key.string()];
    if (!slot) slot = std::make_shared<std::mutex>();
    return slot;
}

enum class Access { shared, user_only };
enum class Sync { durable, unsynced };

Result<void> write_synced(const stdfs::path& path, std::string_view bytes, Access access = Access::shared,
                          Sync sync = Sync::durable) {
    // A user-only file is made afresh, so it is never readable by others, not even for a moment.
    if (access == Access::user_only) ::unlink(path.c_str());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, access == Access::user_only ? 0600 : 0666);
    if (fd < 0) return fail(Error::os(errno));
    if (access == Access::user_only && ::fchmod(fd, 0600) != 0) {
        int err = errno;
        ::close(fd);
        return fail(Error::os(err));
    }
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return fail(Error::os(err));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // The rename below must never publish a file whose bytes are not on disk yet.
    if (sync == Sync::durable && ::fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        return fail(Error::os(err));
    }
    if (::close(fd) != 0) return fail(Error::os(errno));
    return {};
}

void sync_directory(const stdfs::path& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

Result<void> write_text_atomic(const stdfs::path& path, const Result<std::string>& serialised,
                               Access access = Access::shared, Sync sync = Sync::durable) {
    std::error_code ec;
    if (path.has_parent_path()) {
        stdfs::create_directories(path.parent_path(), ec);
        if (ec) return fail(Error::os(ec));
    }
    if (!serialised) return fail(serialised.error());

    const stdfs::path temp = temp_path_for(path);
    const stdfs::path backup = backup_path_for(path);
    auto lock = writer_lock_for(temp);
    std::lock_guard guard(*lock);

    // "Clear partial downloads" takes every ".tmp" file it finds, a write's own among them: a
    // temporary file taken before its rename is written again.
    for (int attempt = 1;; ++attempt) {
        if (auto written = write_synced(temp, *serialised, access, sync); !written)
            return fail("Could not write " + temp.string(), std::move(written.error()));

        // Followed through a link: a link to nothing has no old content to back up.
        const bool exists = stdfs::exists(stdfs::status(path, ec)) && !ec;
        if (exists && access == Access::user_only) {
            auto old = read_file_bytes(path);
            if (!old) return fail("Could not stage backup for " + path.string(), Error::os(EIO));
            if (auto copied = write_synced(backup, *old, access); !copied)
                return fail("Could not stage backup for " + path.string(), std::move(copied.error()));
        } else if (exists) {
            stdfs::copy_file(path, backup, stdfs::copy_options::overwrite_existing, ec);
            if (ec) return fail("Could not stage backup for " + path.string(), Error::os(ec));
        }
        // rename() replaces the old file in one step: readers see the old or the new file, never none.
        if (::rename(temp.c_str(), path.c_str()) != 0) {
            const int code = errno;
            // The old file was never removed, so the backup is only a duplicate now.
            if (exists) stdfs::remove(backup, ec);
            if (code == ENOENT && attempt < 3 && !stdfs::exists(stdfs::symlink_status(temp, ec))) continue;
            return fail(could_not_activate_context(Error::os(code), path));
        }
        if (sync == Sync::durable) sync_directory(path.parent_path());
        if (exists) stdfs::remove(backup, ec);
        return {};
    }
}

}  // namespace

std::optional<std::string> read_file_bytes(const stdfs::path& path) {
    auto bytes = read_whole_file(path);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

std::optional<std::string> read_utf8_file(const stdfs::path& path) {
    auto bytes = read_file_bytes(path);
    if (!bytes || !text::is_valid_utf8(*bytes)) return std::nullopt;
    return bytes;
}

Json read_json(const stdfs::path& path, Json default_value) {
    auto text = read_utf8_file(path);
    if (!text) return default_value;
    auto parsed = parse_json(*text);
    if (!parsed) return default_value;
    return std::move(*parsed);
}

std::vector<Json> read_json(const stdfs::path& path, std::vector<Json> default_value) {
    Json value = read_json(path, Json(nullptr));
    if (!value.is_array()) return default_value;
    std::vector<Json> items;
    items.reserve(value.size());
    for (auto& item : value) items.push_back(std::move(item));
    return items;
}

stdfs::path temp_path_for(const stdfs::path& path) {
    stdfs::path out = path;
    return out.replace_extension("json.tmp");
}

stdfs::path backup_path_for(const stdfs::path& path) {
    stdfs::path out = path;
    return out.replace_extension("json.bak");
}

Result<void> write_json_atomic(const stdfs::path& path, const Json& value) {
    return write_text_atomic(path, to_pretty_json(value));
}

Result<void> write_json_replacing_unsynced(const stdfs::path& path, const Json& value) {
    return write_text_atomic(path, to_pretty_json(value), Access::shared, Sync::unsynced);
}

Result<void> write_private_json_atomic(const stdfs::path& path, const Json& value) {
    return write_text_atomic(path, to_pretty_json(value), Access::user_only);
}

Result<void> write_json_atomic(const stdfs::path& path, const std::vector<Json>& value) {
    return write_text_atomic(path, to_pretty_json(Json(value)));
}

Result<void> write_json_atomic(const stdfs::path& path, const OrderedJson& value) {
    return write_text_atomic(path, to_pretty_json(value));
}

Result<void> move_file_by_copy(const stdfs::path& source, const stdfs::path& target, const Error& rename_error) {
    (void)rename_error;  // the copy's outcome is what the caller reports
    std::error_code ec;
    stdfs::copy_file(source, target, stdfs::copy_options::overwrite_existing, ec);
    if (ec) return fail(Error::os(ec));
    stdfs::remove(source, ec);
    if (ec) return fail(Error::os(ec));
    return {};
}

Error could_not_activate_context(Error error, const stdfs::path& path) {
    return std::move(error).context("Could not activate " + path.string());
}

}  // namespace skerryclient_lib::fs
