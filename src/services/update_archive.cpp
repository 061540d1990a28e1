// The update archive is read before the launcher exits, so that a broken or hostile archive is
// refused while the player can still be told, and the helper's tar only ever sees a checked one.
#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <vector>

#include "base/archive.hpp"
#include "services/self_update.hpp"

namespace skerryclient_lib::commands {
namespace {

constexpr const char* kInvalidArchive = "The launcher update archive is invalid";
constexpr std::uint64_t kMaxUnpackedBytes = 4 * kMaxUpdateBytes;

struct ReaderDeleter {
    void operator()(struct archive* a) const { archive_read_free(a); }
};

// `link` resolved against the folder of `entry` stays inside the archive's top.
bool link_stays_inside(const stdfs::path& entry, std::string_view link) {
    if (link.empty() || link.front() == '/') return false;
    std::vector<std::string> parts;
    for (const auto& part : entry.parent_path()) parts.push_back(part.string());
    std::string_view rest = link;
    while (!rest.empty()) {
        auto slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (parts.empty()) return false;
            parts.pop_back();
        } else {
            parts.emplace_back(part);
        }
    }
    return true;
}

}  // namespace

Result<void> check_update_archive(const stdfs::path& file) {
    std::unique_ptr<struct archive, ReaderDeleter> reader(archive_read_new());
    if (!reader) return fail(kInvalidArchive);
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_filename(reader.get(), file.c_str(), 1 << 16) != ARCHIVE_OK)
        return fail(kInvalidArchive, Error(archive_error_string(reader.get()) ? archive_error_string(reader.get()) : ""));

    bool has_bundle = false;
    std::uint64_t unpacked = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int rc = archive_read_next_header(reader.get(), &entry);
        if (rc == ARCHIVE_EOF) break;
        if (rc < ARCHIVE_WARN) {
            const char* why = archive_error_string(reader.get());
            return fail(kInvalidArchive, Error(why ? why : "unreadable entry"));
        }
        const char* raw = archive_entry_pathname(entry);
        auto path = archive::safe_entry_path(raw ? raw : "");
        if (!path) return fail(kInvalidArchive, std::move(path.error()));
        const auto type = archive_entry_filetype(entry);
        if (const char* hard = archive_entry_hardlink(entry)) {
            if (!archive::safe_entry_path(hard)) return fail(kInvalidArchive, Error("hard link leaves the archive"));
        } else if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (!target || !link_stays_inside(*path, target))
                return fail(kInvalidArchive, Error("link leaves the archive"));
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return fail(kInvalidArchive, Error("special file in the archive"));
        }
        if (archive_entry_size(entry) > 0) unpacked += static_cast<std::uint64_t>(archive_entry_size(entry));
        if (unpacked > kMaxUnpackedBytes) return fail(kInvalidArchive, Error("archive unpacks too large"));

        if (!path->empty()) {
            const stdfs::path top = *path->begin();
            const bool inside_top = std::distance(path->begin(), path->end()) > 1;
            if (top.extension() == ".app" && (inside_top || type == AE_IFDIR)) has_bundle = true;
        }
        // Reads through the data so that a damaged stream is noticed here, not by the helper.
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int data_rc;
        while ((data_rc = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
        }
        if (data_rc != ARCHIVE_EOF) {
            const char* why = archive_error_string(reader.get());
            return fail(kInvalidArchive, Error(why ? why : "damaged data"));
        }
    }
    if (!has_bundle) return fail(kInvalidArchive, Error("no application bundle at the top of the archive"));
    return {};
}

}  // namespace skerryclient_lib::commands
