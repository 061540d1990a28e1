#pragma once
// The launcher's JSON files: forgiving reads (anything wrong reads as the caller's default) and
// careful writes (temporary file, backup, atomic replace).
#include <concepts>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace skerryclient_lib::fs {

namespace stdfs = std::filesystem;

// The file's text if it can be read and is valid UTF-8.
// The file's bytes as they are; nullopt when it cannot be read.
std::optional<std::string> read_file_bytes(const stdfs::path& path);
std::optional<std::string> read_utf8_file(const stdfs::path& path);

// Never fails: a missing, unreadable, non-UTF-8, empty or malformed file gives `default_value`.
Json read_json(const stdfs::path& path, Json default_value);
// As above; a value that is not an array also gives the default.
std::vector<Json> read_json(const stdfs::path& path, std::vector<Json> default_value);

// Records that decode themselves: `static Result<T> T::from_json(const Json&)`.
template <typename T>
concept JsonRecord = requires(const Json& j) {
    { T::from_json(j) } -> std::same_as<Result<T>>;
};

template <JsonRecord T>
T read_json(const stdfs::path& path, T default_value) {
    auto text = read_utf8_file(path);
    if (!text) return default_value;
    auto parsed = parse_json(*text);
    if (!parsed) return default_value;
    auto record = T::from_json(*parsed);
    if (!record) return default_value;
    return std::move(*record);
}

// P with its last extension replaced: "settings.json" -> "settings.json.tmp" / "settings.json.bak".
stdfs::path temp_path_for(const stdfs::path& path);
stdfs::path backup_path_for(const stdfs::path& path);

// Writes pretty JSON (two-space indent, no final line feed) so that the path always holds either
// the old or the new file: the temporary file is written and synced, the old file is copied to the
// backup, the temporary file is renamed over the path, and the backup is deleted. Writers of one
// path within this process take turns.
Result<void> write_json_atomic(const stdfs::path& path, const Json& value);
Result<void> write_json_atomic(const stdfs::path& path, const std::vector<Json>& value);
// As write_json_atomic, for files with secrets or personal data: the file, its temporary file and
// its backup are created readable and writable by the user only (0600).
Result<void> write_private_json_atomic(const stdfs::path& path, const Json& value);
Result<void> write_json_atomic(const stdfs::path& path, const OrderedJson& value);
// The same steps without waiting for the disk, for a file written afresh before each of its uses:
// readers still see the old or the new file whole, and what a system crash may cost it, the next
// write puts right before anyone reads it again.
Result<void> write_json_replacing_unsynced(const stdfs::path& path, const Json& value);

// Records that encode themselves in their field order: `OrderedJson T::to_json() const`.
template <typename T>
concept JsonWritableRecord = requires(const T& t) {
    { t.to_json() } -> std::same_as<OrderedJson>;
};

template <JsonWritableRecord T>
Result<void> write_json_atomic(const stdfs::path& path, const T& record) {
    return write_json_atomic(path, record.to_json());
}

// After a rename from `source` to `target` failed: copy over the target, then delete the source.
// The rename's error is dropped; a copy or delete error is returned.
Result<void> move_file_by_copy(const stdfs::path& source, const stdfs::path& target,
                               const Error& rename_error);
inline Result<void> move_by_copy(const stdfs::path& source, const stdfs::path& target,
                                 const Error& rename_error) {
    return move_file_by_copy(source, target, rename_error);
}

// `error` wrapped as "Could not activate <path>".
Error could_not_activate_context(Error error, const stdfs::path& path);

}  // namespace skerryclient_lib::fs
