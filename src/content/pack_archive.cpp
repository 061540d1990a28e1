/*
 * Unpacks a zip held in memory one entry at a time with libarchive, handing content to callbacks
 * in blocks of at most 256 KiB. walk_pack drives the loop: it describes an entry to `visit`,
 * streams the data into the sink that comes back and counts the bytes as they are unpacked.
 * read_pack_entry runs on top of it and collects one named entry into a string. An error from a
 * callback ends the walk and is passed on.
 */
#include "content/pack_archive.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <vector>

namespace skerryclient_lib::content {

namespace {

struct ReaderDeleter {
    void operator()(struct archive* a) const { archive_read_free(a); }
};

Error archive_error(struct archive* a, std::string_view what) {
    const char* detail = archive_error_string(a);
    return Error(std::string(what) + (detail ? std::string(": ") + detail : std::string()));
}

}  // namespace

Result<void> walk_pack(std::string_view bytes,
                       const std::function<Result<std::optional<EntrySink>>(const PackEntry&)>& visit,
                       std::uint64_t max_entry_bytes, std::string_view too_large,
                       const std::function<Result<void>()>& check) {
    std::unique_ptr<struct archive, ReaderDeleter> reader(archive_read_new());
    if (!reader) return fail("Could not read the modpack archive");
    archive_read_support_format_zip(reader.get());
    // libarchive reads straight from `bytes` without copying, so that memory must stay valid for
    // the whole walk.
    if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
        return fail(archive_error(reader.get(), "Could not open the modpack archive"));
    std::vector<char> buffer(256 * 1024);
    while (true) {
        if (check) SKERRY_CHECK(check());
        struct archive_entry* entry = nullptr;
        const int rc = archive_read_next_header(reader.get(), &entry);
        if (rc == ARCHIVE_EOF) break;
        // ARCHIVE_WARN still leaves a usable entry, so the walk goes on after it.
        if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return fail(archive_error(reader.get(), "Could not read the modpack archive"));
        PackEntry info;
        const char* name = archive_entry_pathname(entry);
        info.name = name ? name : "";
        const auto type = archive_entry_filetype(entry);
        info.is_directory = type == AE_IFDIR;
        // A link entry can carry the type of a regular file, so the link targets are looked at
        // too.
        info.is_regular = type == AE_IFREG && archive_entry_hardlink(entry) == nullptr && archive_entry_symlink(entry) == nullptr;
        SKERRY_TRY(sink, visit(info));
        if (!sink) continue;
        std::uint64_t total = 0;
        while (true) {
            const la_ssize_t n = archive_read_data(reader.get(), buffer.data(), buffer.size());
            if (n == 0) break;
            if (n < 0) return fail(archive_error(reader.get(), "Could not read " + info.name + " from the modpack archive"));
            total += static_cast<std::uint64_t>(n);
            // Counts bytes really unpacked, not the size the archive declares, and stops before
            // the sink sees the excess. With a 16 MiB cap, 64 full blocks pass and one more byte
            // fails.
            if (total > max_entry_bytes) return fail(std::string(too_large));
            SKERRY_CHECK(sink->block(std::string_view(buffer.data(), static_cast<std::size_t>(n))));
            if (check) SKERRY_CHECK(check());
        }
        if (sink->end) SKERRY_CHECK(sink->end());
    }
    return {};
}

Result<std::optional<std::string>> read_pack_entry(std::string_view bytes, std::string_view name,
                                                   std::uint64_t max_bytes, std::string_view too_large) {
    std::optional<std::string> content;
    SKERRY_CHECK(walk_pack(
        bytes,
        [&](const PackEntry& entry) -> Result<std::optional<EntrySink>> {
            // The first regular entry of that name wins; later duplicates are skipped, though the
            // walk still runs to the end.
            if (content || entry.name != name || !entry.is_regular) return std::optional<EntrySink>{};
            // Set before any block arrives, so an empty entry gives an empty string and not
            // nullopt.
            content.emplace();
            return std::optional<EntrySink>(EntrySink([&](std::string_view block) -> Result<void> {
                content->append(block);
                return {};
            }));
        },
        max_bytes, too_large));
    return content;
}

}  // namespace skerryclient_lib::content
