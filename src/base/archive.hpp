#pragma once
// Reading ZIP/JAR and tar.gz archives with libarchive. Extraction treats entry names as hostile:
// nothing is created outside the target folder, and no symbolic link is followed on the way.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace skerryclient_lib::archive {

namespace stdfs = std::filesystem;

struct Entry {
    std::string name;  // as stored in the archive
    std::uint64_t size{0};
    bool is_directory{false};
    bool is_symlink{false};
};

Result<std::vector<Entry>> list_zip(const stdfs::path& zip);

// The contents of the entry with exactly this name; nullopt when the archive has none.
Result<std::optional<std::string>> read_zip_entry(const stdfs::path& zip, std::string_view name);

// As above, for an entry that may be no larger than `max_bytes` (a small document inside a
// downloaded archive, where a tiny ZIP could inflate to gigabytes). A larger entry is an error.
Result<std::optional<std::string>> read_zip_entry(const stdfs::path& zip, std::string_view name,
                                                  std::size_t max_bytes);
// The same over ZIP bytes held in memory.
Result<std::optional<std::string>> read_zip_entry_in_memory(std::string_view zip_bytes, std::string_view name,
                                                            std::size_t max_bytes);

// The relative path an entry name may be extracted to: backslashes read as "/", "." and empty
// components dropped; absolute paths, drive letters and ".." components are refused.
// An entry that names only the top (such as "./") gives an empty path.
Result<stdfs::path> safe_entry_path(std::string_view entry_name);

// Chooses entries by their name as stored (after backslashes became "/").
using Predicate = std::function<bool(std::string_view name)>;
// Chooses and places entries: the relative target name, or nullopt to skip. The returned name is
// checked like an entry name.
using Placement = std::function<std::optional<std::string>(std::string_view name)>;

// Extracts the chosen entries below `dest` (created when missing); each file is written under a
// temporary name and renamed into place. Symbolic links are made only when they stay inside `dest`.
// Returns the number of files written. A hostile name fails the whole call.
Result<std::size_t> extract_zip(const stdfs::path& zip, const stdfs::path& dest,
                                const Predicate& include = {});
Result<std::size_t> extract_zip(const stdfs::path& zip, const stdfs::path& dest, const Placement& place);
Result<std::size_t> extract_tar_gz(const stdfs::path& tar_gz, const stdfs::path& dest,
                                   const Predicate& include = {});
Result<std::size_t> extract_tar_gz(const stdfs::path& tar_gz, const stdfs::path& dest,
                                   const Placement& place);

// Asked before each entry, and between blocks of a large file, so that a long unpack can be
// stopped (a cancel): its error ends the extraction as it is, unwrapped. What was written stays.
using Check = std::function<Result<void>()>;
Result<std::size_t> extract_tar_gz(const stdfs::path& tar_gz, const stdfs::path& dest, const Placement& place,
                                   const Check& check);

// Inflates the whole gzip stream of `file` (one member or several) and checks each member's
// trailer: its CRC-32 and length, which the tar.gz reader above leaves unchecked. A stream cut
// short, damaged, or followed by anything but another member fails. `check` is asked between
// blocks, as above.
Result<void> check_gzip(const stdfs::path& file, const Check& check = {});

}  // namespace skerryclient_lib::archive
