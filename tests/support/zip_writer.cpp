/*
 * Streams the given items through libarchive into one string, which grows as the library hands its
 * output to a callback. Each item becomes a header, followed by data for files that have some. A
 * failure to open the archive or write a header throws.
 */
#include "support/zip_writer.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace skerry_test {

namespace {

// Returning the full size tells libarchive that the whole block was taken.
la_ssize_t append(struct archive*, void* out, const void* data, size_t size) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
    return static_cast<la_ssize_t>(size);
}

}  // namespace

std::string make_zip(const std::vector<ZipItem>& items) {
    std::string out;
    struct archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    // A last block of one byte keeps libarchive from padding the archive after its end.
    archive_write_set_bytes_in_last_block(a, 1);
    if (archive_write_open(a, &out, nullptr, append, nullptr) != ARCHIVE_OK) throw std::runtime_error("zip open");
    for (const auto& item : items) {
        struct archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, item.name.c_str());
        // A fixed time keeps the clock out of the archive.
        archive_entry_set_mtime(e, 1700000000, 0);
        switch (item.type) {
            case ZipItem::Type::file:
                archive_entry_set_filetype(e, AE_IFREG);
                archive_entry_set_perm(e, 0644);
                archive_entry_set_size(e, static_cast<la_int64_t>(item.content.size()));
                break;
            case ZipItem::Type::directory:
                archive_entry_set_filetype(e, AE_IFDIR);
                archive_entry_set_perm(e, 0755);
                break;
            case ZipItem::Type::symlink:
                archive_entry_set_filetype(e, AE_IFLNK);
                archive_entry_set_perm(e, 0777);
                archive_entry_set_symlink(e, item.content.c_str());
                break;
        }
        if (archive_write_header(a, e) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
        // A link's target already went out with its entry, and a folder's content is ignored.
        if (item.type == ZipItem::Type::file && !item.content.empty())
            archive_write_data(a, item.content.data(), item.content.size());
        archive_entry_free(e);
    }
    // Closing writes the central directory through append, so it must come before `out` is
    // returned.
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

}  // namespace skerry_test
