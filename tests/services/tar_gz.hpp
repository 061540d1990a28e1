/*
 * Turns a list of items into a gzip-compressed tar file on disk, writing them in the order given,
 * so the caller controls which names, links and modes end up in the archive. The list for a
 * well-formed app bundle can be passed on as it is or altered first. Failing to open the output
 * throws.
 */
#pragma once
// Builds small tar.gz archives for the update tests, hostile ones included.
#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace skerry_test {

struct TarItem {
    enum class Type { file, dir, symlink, hardlink, fifo } type = Type::file;
    std::string name;
    std::string data;  // file contents, or the link target
    // Permission bits only; the kind of entry comes from `type`.
    int mode = 0644;
};

inline void write_tar_gz(const std::filesystem::path& out, const std::vector<TarItem>& items) {
    struct archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    // Plain ustar headers, with pax extensions added just for entries that need them.
    archive_write_set_format_pax_restricted(a);
    if (archive_write_open_filename(a, out.c_str()) != ARCHIVE_OK) throw std::runtime_error("tar open");
    for (const auto& item : items) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, item.name.c_str());
        archive_entry_set_perm(e, item.mode);
        switch (item.type) {
            case TarItem::Type::file:
                archive_entry_set_filetype(e, AE_IFREG);
                // Tar stores the size ahead of the contents, so it must be set before the header
                // is written.
                archive_entry_set_size(e, static_cast<la_int64_t>(item.data.size()));
                break;
            case TarItem::Type::dir: archive_entry_set_filetype(e, AE_IFDIR); break;
            case TarItem::Type::symlink:
                archive_entry_set_filetype(e, AE_IFLNK);
                archive_entry_set_symlink(e, item.data.c_str());
                break;
            case TarItem::Type::hardlink:
                archive_entry_set_filetype(e, AE_IFREG);
                archive_entry_set_hardlink(e, item.data.c_str());
                break;
            case TarItem::Type::fifo: archive_entry_set_filetype(e, AE_IFIFO); break;
        }
        archive_write_header(a, e);
        // Links have already used `data` as their target, so only files get a body.
        if (item.type == TarItem::Type::file && !item.data.empty()) archive_write_data(a, item.data.data(), item.data.size());
        archive_entry_free(e);
    }
    // Closing writes the end-of-archive blocks and flushes the gzip stream.
    archive_write_close(a);
    archive_write_free(a);
}

// A bundle whose program records that it was started by writing `marker`.
inline std::vector<TarItem> bundle_items(const std::string& app, const std::string& version, const std::string& marker) {
    // Folders come before what they hold. The script wraps `marker` in single quotes, so the path
    // must not contain one.
    return {
        {TarItem::Type::dir, app + "/", "", 0755},
        {TarItem::Type::dir, app + "/Contents/", "", 0755},
        {TarItem::Type::dir, app + "/Contents/MacOS/", "", 0755},
        {TarItem::Type::file, app + "/Contents/version.txt", version},
        {TarItem::Type::file, app + "/Contents/MacOS/skerryclient", "#!/bin/sh\necho started > '" + marker + "'\n", 0755},
    };
}

}  // namespace skerry_test
