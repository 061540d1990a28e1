/*
 * Reads zip and tar.gz archives through libarchive, unpacks them below a destination folder, and
 * checks gzip files with zlib. The extract functions share one loop: an entry's name goes through
 * the placement, then safe_entry_path(), then make_dirs_below(), and only then is anything
 * written. This order keeps output inside the destination, because names are checked as text and
 * folders are checked on disk for links. Regular files are written under a temporary name and
 * renamed. A failure stops the extraction but leaves earlier entries in place, so callers must
 * expect a partly filled folder.
 */
#include "base/archive.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <memory>

namespace skerryclient_lib::archive {

namespace {

enum class Format { zip, tar_gz };

struct ReaderDeleter {
    // archive_read_free also closes the archive, so an early return needs no clean-up of its own.
    void operator()(struct archive* a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<struct archive, ReaderDeleter>;

Error archive_error(struct archive* a, const std::string& what) {
    // The text belongs to the archive handle and may be null, so it is copied into the Error while
    // the handle is still alive.
    const char* detail = archive_error_string(a);
    return Error(what, Error(detail ? detail : "unknown archive error"));
}

Result<Reader> open_reader(const stdfs::path& file, Format format) {
    Reader reader(archive_read_new());
    if (!reader) return fail("Could not read " + file.string() + ": out of memory");
    // Only the expected format is enabled, so a file of another kind fails here or at its first
    // header instead of being guessed at.
    if (format == Format::zip) {
        // The seekable reader trusts the central directory, as JAR readers do.
        archive_read_support_format_zip_seekable(reader.get());
    } else {
        archive_read_support_filter_gzip(reader.get());
        archive_read_support_format_tar(reader.get());
    }
    if (archive_read_open_filename(reader.get(), file.c_str(), 1 << 16) != ARCHIVE_OK)
        return fail(archive_error(reader.get(), "Could not open archive " + file.string()));
    return reader;
}

// Next entry, or nullptr at the end. Warnings (such as a name in an unknown charset) are not fatal.
Result<archive_entry*> next_entry(struct archive* a, const stdfs::path& file) {
    // The entry belongs to the reader and is valid only until the next header is read, so callers
    // take what they need from it first.
    archive_entry* entry = nullptr;
    int rc = archive_read_next_header(a, &entry);
    if (rc == ARCHIVE_EOF) return nullptr;
    // libarchive's codes fall as they get worse, so anything below ARCHIVE_WARN is a failed or
    // fatal read.
    if (rc < ARCHIVE_WARN) return fail(archive_error(a, "Could not read archive " + file.string()));
    return entry;
}

std::string entry_name(archive_entry* entry) {
    const char* name = archive_entry_pathname_utf8(entry);
    // When the name cannot be converted to UTF-8, its raw bytes are used; with neither available
    // the name is empty.
    if (!name) name = archive_entry_pathname(entry);
    return name ? name : "";
}

std::string with_slashes(std::string name) {
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

Result<std::string> read_data(struct archive* a, const stdfs::path& file,
                              std::size_t max_bytes = static_cast<std::size_t>(-1)) {
    std::string out;
    char buffer[1 << 16];
    for (;;) {
        la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
        if (n < 0) return fail(archive_error(a, "Could not read archive " + file.string()));
        if (n == 0) return out;
        // out never exceeds max_bytes, so the subtraction cannot wrap. With a limit of 100 and 90
        // bytes held, a block of 20 is refused because only 10 are left.
        if (static_cast<std::size_t>(n) > max_bytes - out.size())
            return fail("Archive entry in " + file.string() + " is larger than " + std::to_string(max_bytes) +
                        " bytes");
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

Result<std::optional<std::string>> find_and_read(struct archive* a, const stdfs::path& shown_as,
                                                 std::string_view name, std::size_t max_bytes);

// Creates the directories of `rel` below `dest` one by one, refusing to pass through a link.
Result<void> make_dirs_below(const stdfs::path& dest, const stdfs::path& rel) {
    // For "a/b" this checks or creates dest/a, then dest/a/b. The destination itself is not
    // examined, so it may be reached through a link.
    stdfs::path at = dest;
    for (const auto& part : rel) {
        at /= part;
        struct stat st;
        // lstat reports a link as a link, where stat would follow it and show the folder behind
        // it.
        if (::lstat(at.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode))
                return fail("Refusing to extract through the symbolic link " + at.string());
            if (!S_ISDIR(st.st_mode))
                return fail("Could not create directory " + at.string() + ": a file is in the way");
            continue;
        }
        if (::mkdir(at.c_str(), 0755) != 0 && errno != EEXIST)
            return fail(Error::os(errno).context("Could not create directory " + at.string()));
    }
    return {};
}

// Writes through a temporary name in the same directory, then renames into place.
template <typename Fill>
Result<void> write_file_atomically(const stdfs::path& target, mode_t mode, Fill fill) {
    // The temporary file sits in the target's own folder because rename() works only within one
    // filesystem.
    std::string tmpl = (target.parent_path() / ".skerry-extract-XXXXXX").string();
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return fail(Error::os(errno).context("Could not write " + target.string()));
    auto fill_result = fill(fd);
    int err = 0;
    // mkostemp creates the file with mode 0600; fchmod then sets the wanted mode exactly,
    // unaffected by the umask.
    if (fill_result && ::fchmod(fd, mode) != 0) err = errno;
    // A delayed write error may show up only at close, so its result counts. err keeps the first
    // failure, since later calls may overwrite errno.
    if (::close(fd) != 0 && !err) err = errno;
    // rename() replaces a file or link at the target itself, so nothing is written through an
    // existing link, and a reader sees the old file or the complete new one.
    if (fill_result && !err && ::rename(tmpl.c_str(), target.c_str()) != 0) err = errno;
    if (!fill_result || err) {
        ::unlink(tmpl.c_str());
        if (!fill_result)
            return fail(std::move(fill_result.error()).context("Could not write " + target.string()));
        return fail(Error::os(err).context("Could not write " + target.string()));
    }
    return {};
}

Result<void> write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            // A signal arrived before anything was written, so the same range is tried again.
            if (errno == EINTR) continue;
            return fail(Error::os(errno));
        }
        // write() may take less than asked: if 40000 of 65536 bytes go out, the next round sends
        // the other 25536.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

mode_t file_mode(archive_entry* entry) {
    // Keep the executable bits (a runtime's "bin/java"), never set-id bits or world write.
    mode_t perm = archive_entry_perm(entry) & 0755;
    // Stored 0777 becomes 0755, 0555 becomes 0755 and 0444 becomes 0644, so the owner can always
    // read and write. An entry without permissions gets 0644.
    return perm == 0 ? 0644 : perm | 0600;
}

// A link is made only when its target stays inside `dest`: it may climb ("..") only before any
// name and no higher than its own folder. Climbing after a name could pass through another link
// and so escape, which a look at the text alone cannot rule out.
bool link_stays_inside(const stdfs::path& rel, std::string_view target) {
    if (target.empty() || target.front() == '/' || target.front() == '\\' ||
        (target.size() >= 2 && target[1] == ':'))
        return false;
    const stdfs::path folder = rel.parent_path();
    // Counts the folders above the link: 2 for "a/b/link", so the target may start with at most
    // two "..".
    long depth = std::distance(folder.begin(), folder.end());
    bool named = false;
    std::string_view rest = target;
    while (!rest.empty()) {
        auto slash = rest.find_first_of("/\\");
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // From "a/b/link", "../../x" brings depth to 0 and passes, while "../../../x" reaches
            // -1 and is refused. "x/../y" is refused because ".." follows a name.
            if (named || --depth < 0) return false;
        } else {
            named = true;
        }
    }
    return true;
}

Result<void> remove_non_directory(const stdfs::path& path) {
    struct stat st;
    // Nothing at the path is the normal case and counts as success.
    if (::lstat(path.c_str(), &st) != 0) return {};
    if (S_ISDIR(st.st_mode)) return fail("Could not write " + path.string() + ": a directory is in the way");
    if (::unlink(path.c_str()) != 0)
        return fail(Error::os(errno).context("Could not replace " + path.string()));
    return {};
}

Result<std::optional<std::string>> find_and_read(struct archive* a, const stdfs::path& shown_as,
                                                 std::string_view name, std::size_t max_bytes) {
    for (;;) {
        SKERRY_TRY(entry, next_entry(a, shown_as));
        if (!entry) return std::optional<std::string>{};
        // The stored name must match exactly, with no slash conversion, and the first match wins.
        // An absent entry gives nullopt, while an empty one gives an empty string.
        if (entry_name(entry) != name) continue;
        SKERRY_TRY(data, read_data(a, shown_as, max_bytes));
        return std::optional<std::string>(std::move(data));
    }
}

// Between two checks of a file's content: a large entry (a runtime's modules file) is still
// stopped within a moment.
constexpr std::size_t kCheckEvery = 4u << 20;

// Unpacks entries one after another and returns how many files were written; hard links count,
// folders and symbolic links do not. The check runs before each entry and also inside large files,
// and its error ends the extraction.
Result<std::size_t> extract(const stdfs::path& file, Format format, const stdfs::path& dest,
                            const Placement& place, const Check& check = {}) {
    std::error_code ec;
    stdfs::create_directories(dest, ec);
    if (ec) return fail(Error::os(ec).context("Could not create directory " + dest.string()));
    SKERRY_TRY(reader, open_reader(file, format));
    std::size_t written = 0;
    for (;;) {
        if (check) SKERRY_CHECK(check());
        SKERRY_TRY(entry, next_entry(reader.get(), file));
        if (!entry) return written;
        const std::string name = with_slashes(entry_name(entry));
        // The placement may rename an entry or skip it with nullopt. Its answer goes through
        // safe_entry_path() like a stored name would, so a renamed entry is held to the same
        // rules.
        std::optional<std::string> chosen = place ? place(name) : std::optional<std::string>(name);
        if (!chosen) continue;
        SKERRY_TRY(rel, safe_entry_path(*chosen));
        // Names such as "./" come out empty and mean the destination itself, which already exists.
        if (rel.empty()) continue;
        const stdfs::path target = dest / rel;

        const char* hardlink = archive_entry_hardlink(entry);
        const auto type = archive_entry_filetype(entry);
        if (type == AE_IFDIR) {
            // Folders get the mode make_dirs_below() uses, not the one stored in the archive.
            SKERRY_CHECK(make_dirs_below(dest, rel));
        } else if (hardlink) {
            // A tar hard link names an earlier entry; its copy must stay inside as well.
            SKERRY_TRY(source_rel, safe_entry_path(with_slashes(hardlink)));
            SKERRY_CHECK(make_dirs_below(dest, rel.parent_path()));
            // Walking the source's folders too makes sure that none of them is a link leading out
            // of the destination; the lstat below then demands a regular file, not a link.
            SKERRY_CHECK(make_dirs_below(dest, source_rel.parent_path()));
            const stdfs::path source = dest / source_rel;
            struct stat st;
            if (::lstat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                return fail("Could not extract " + name + ": its link target " + hardlink +
                            " was not extracted");
            // The data is copied, not linked, so the two files stay independent. Copying to a
            // neighbouring name and renaming avoids writing through a link that already sits at
            // the target.
            stdfs::path tmp = target;
            tmp += ".skerry-link";
            stdfs::copy_file(source, tmp, stdfs::copy_options::overwrite_existing, ec);
            if (!ec) stdfs::rename(tmp, target, ec);
            if (ec) return fail(Error::os(ec).context("Could not write " + target.string()));
            ++written;
        } else if (type == AE_IFLNK) {
            const char* link = archive_entry_symlink(entry);
            std::string link_target = link ? link : "";
            if (!link_stays_inside(rel, link_target))
                return fail("Unsafe symbolic link in archive " + file.string() + ": " + name + " -> " +
                            link_target);
            SKERRY_CHECK(make_dirs_below(dest, rel.parent_path()));
            // symlink() fails when the name exists, so an old file or link is removed first. A
            // folder is left alone and reported.
            SKERRY_CHECK(remove_non_directory(target));
            if (::symlink(link_target.c_str(), target.c_str()) != 0)
                return fail(Error::os(errno).context("Could not write " + target.string()));
        } else if (type == AE_IFREG) {
            SKERRY_CHECK(make_dirs_below(dest, rel.parent_path()));
            // write_file_atomically() wraps errors in "Could not write ...". The check's own error
            // is kept here so that the caller gets it back unchanged; the "stopped" text only
            // makes the temporary file go away.
            std::optional<Error> stopped;
            auto filled = write_file_atomically(target, file_mode(entry), [&](int fd) -> Result<void> {
                char buffer[1 << 16];
                std::size_t since_check = 0;
                for (;;) {
                    la_ssize_t n = archive_read_data(reader.get(), buffer, sizeof buffer);
                    if (n < 0)
                        return fail(archive_error(reader.get(), "Could not read archive " + file.string()));
                    if (n == 0) return {};
                    SKERRY_CHECK(write_all(fd, buffer, static_cast<std::size_t>(n)));
                    since_check += static_cast<std::size_t>(n);
                    // 4u << 20 is 4194304 bytes, so with full 65536-byte blocks the check runs
                    // after every 64th block.
                    if (check && since_check >= kCheckEvery) {
                        since_check = 0;
                        if (auto go_on = check(); !go_on) {
                            stopped = std::move(go_on.error());
                            return fail("stopped");
                        }
                    }
                }
            });
            if (stopped) return fail(std::move(*stopped));
            SKERRY_CHECK(std::move(filled));
            ++written;
        }
        // Devices, fifos and sockets are never made.
    }
}

Placement placement_of(const Predicate& include) {
    return [include](std::string_view name) -> std::optional<std::string> {
        // An empty predicate accepts everything; accepted entries keep their names.
        if (include && !include(name)) return std::nullopt;
        return std::string(name);
    };
}

}  // namespace

// Turns a stored name into a relative path without ".." parts, or refuses it. Backslashes count as
// separators, so a Windows-style name is judged by the same rules.
Result<stdfs::path> safe_entry_path(std::string_view entry_name) {
    const std::string name = with_slashes(std::string(entry_name));
    auto refuse = [&]() { return fail("Unsafe entry name in archive: " + std::string(entry_name)); };
    if (!name.empty() && name.front() == '/') return refuse();
    // Refuses a drive prefix such as "C:" even with no slash after it. A longer first part, as in
    // "ab:c", is an ordinary name.
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return refuse();
    stdfs::path out;
    std::string_view rest = name;
    while (!rest.empty()) {
        auto slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        // ".." is refused wherever it stands, even in "a/../b", which would stay inside. Empty and
        // "." parts are dropped, so "./a//b" gives "a/b".
        if (part == "..") return refuse();
        out /= std::string(part);
    }
    return out;
}

// Names are returned as stored, not passed through safe_entry_path(), so they must be checked
// before being used as paths.
Result<std::vector<Entry>> list_zip(const stdfs::path& zip) {
    SKERRY_TRY(reader, open_reader(zip, Format::zip));
    std::vector<Entry> entries;
    for (;;) {
        SKERRY_TRY(entry, next_entry(reader.get(), zip));
        if (!entry) return entries;
        const auto type = archive_entry_filetype(entry);
        entries.push_back(Entry{entry_name(entry), static_cast<std::uint64_t>(archive_entry_size(entry)),
                                type == AE_IFDIR, type == AE_IFLNK});
    }
}

Result<std::optional<std::string>> read_zip_entry(const stdfs::path& zip, std::string_view name) {
    // The largest size_t value stands for no limit.
    return read_zip_entry(zip, name, static_cast<std::size_t>(-1));
}

Result<std::optional<std::string>> read_zip_entry(const stdfs::path& zip, std::string_view name,
                                                  std::size_t max_bytes) {
    SKERRY_TRY(reader, open_reader(zip, Format::zip));
    return find_and_read(reader.get(), zip, name, max_bytes);
}

Result<std::optional<std::string>> read_zip_entry_in_memory(std::string_view zip_bytes, std::string_view name,
                                                            std::size_t max_bytes) {
    // Used only in messages, since the bytes have no file behind them.
    const stdfs::path shown_as("(downloaded archive)");
    Reader reader(archive_read_new());
    if (!reader) return fail("Could not read " + shown_as.string() + ": out of memory");
    archive_read_support_format_zip_seekable(reader.get());
    // libarchive reads the caller's bytes in place, so they must stay valid for the whole call;
    // the reader is gone before it returns.
    if (archive_read_open_memory(reader.get(), zip_bytes.data(), zip_bytes.size()) != ARCHIVE_OK)
        return fail(archive_error(reader.get(), "Could not open archive " + shown_as.string()));
    return find_and_read(reader.get(), shown_as, name, max_bytes);
}

Result<std::size_t> extract_zip(const stdfs::path& zip, const stdfs::path& dest, const Predicate& include) {
    return extract(zip, Format::zip, dest, placement_of(include));
}

Result<std::size_t> extract_zip(const stdfs::path& zip, const stdfs::path& dest, const Placement& place) {
    return extract(zip, Format::zip, dest, place);
}

Result<std::size_t> extract_tar_gz(const stdfs::path& tar_gz, const stdfs::path& dest,
                                   const Predicate& include) {
    return extract(tar_gz, Format::tar_gz, dest, placement_of(include));
}

Result<std::size_t> extract_tar_gz(const stdfs::path& tar_gz, const stdfs::path& dest,
                                   const Placement& place) {
    return extract(tar_gz, Format::tar_gz, dest, place);
}

Result<std::size_t> extract_tar_gz(const stdfs::path& tar_gz, const stdfs::path& dest, const Placement& place,
                                   const Check& check) {
    return extract(tar_gz, Format::tar_gz, dest, place, check);
}

// Inflates the whole file and throws the output away, so that zlib compares each member's checksum
// and length with its trailer. Several members in a row are accepted, as the gzip format allows.
// The check runs before each read, so a long file can be stopped midway.
Result<void> check_gzip(const stdfs::path& file, const Check& check) {
    const std::string shown = file.string();
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(Error::os(errno).context("Could not open archive " + shown));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    z_stream z{};
    // 16 + window bits: a gzip wrapper, whose trailer inflate checks.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return fail("Could not check archive " + shown + ": out of memory");
    struct Ender {
        z_stream& z;
        ~Ender() { inflateEnd(&z); }
    } ender{z};
    const auto damaged = [&](std::string why) {
        return fail(Error("Downloaded archive " + shown + " is damaged", Error(std::move(why))));
    };
    // The output buffer is reused for each inflate call, so memory use stays the same however
    // large the content is.
    std::vector<unsigned char> in(1 << 16), out(1 << 16);
    bool in_member = false;  // inside a member that has not reached its trailer
    bool any = false;
    for (;;) {
        if (check) SKERRY_CHECK(check());
        const ssize_t n = ::read(fd, in.data(), in.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(Error::os(errno).context("Could not read archive " + shown));
        }
        if (n == 0) {
            // The last output may still be inside the inflater, and the trailer behind it.
            while (in_member) {
                // There is no input left, so inflate can only hand out what it still holds.
                // Z_BUF_ERROR then means nothing more is coming, and in_member stays true for the
                // check at the end.
                z.next_out = out.data();
                z.avail_out = static_cast<uInt>(out.size());
                const int rc = inflate(&z, Z_NO_FLUSH);
                if (rc == Z_STREAM_END)
                    in_member = false;
                else if (rc == Z_BUF_ERROR)
                    break;
                else if (rc != Z_OK)
                    return damaged(z.msg ? z.msg : "inflate failed");
            }
            break;
        }
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(n);
        while (z.avail_in > 0) {
            if (!in_member) {
                // What follows a member's trailer must be another member.
                if (any && z.next_in[0] != 0x1f)
                    return damaged("unexpected bytes after the end of the stream");
                in_member = true;
                any = true;
            }
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            const int rc = inflate(&z, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) {
                in_member = false;
                // The reset keeps next_in and avail_in, so the rest of this block is read as the
                // next member.
                if (inflateReset(&z) != Z_OK) return damaged("could not start the next member");
                continue;
            }
            // Not a failure: inflate could make no progress, and its state carries over to the
            // next block.
            if (rc == Z_BUF_ERROR) break;  // needs more input
            if (rc != Z_OK) return damaged(z.msg ? z.msg : "inflate failed");
        }
    }
    // No byte was ever read; without this test an empty file would pass, as it has no unfinished
    // member.
    if (!any) return damaged("the file is empty");
    if (in_member) return damaged("the stream ends before its trailer");
    return {};
}

}  // namespace skerryclient_lib::archive
