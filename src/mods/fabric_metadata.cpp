/*
 * Reads fabric.mod.json out of a mod's jar and turns it into a FabricInstalledMod with its
 * relations. read_fabric_mod locates the jar from a managed record entry, read_jar_member extracts
 * the file, and fabric_relations normalises the three relation objects. Results have three
 * outcomes: a value, an empty optional for something to skip, and an error for a member that is
 * present but cannot be used.
 */
#include "mods/fabric_metadata.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>

#include <memory>

#include "base/text.hpp"
#include "mods/mod_paths.hpp"

namespace skerryclient_lib::mods {

namespace {

// Lets unique_ptr free the reader on each of the many return paths.
struct ReaderDeleter {
    void operator()(struct archive* a) const { archive_read_free(a); }
};

}  // namespace

Result<std::optional<std::string>> read_jar_member(const stdfs::path& jar, std::string_view member,
                                                   std::uint64_t max_bytes) {
    std::unique_ptr<struct archive, ReaderDeleter> reader(archive_read_new());
    if (!reader) return std::optional<std::string>{};
    // Only the zip reader is enabled, so a file in another format ends as an empty result.
    archive_read_support_format_zip_seekable(reader.get());
    if (archive_read_open_filename(reader.get(), jar.c_str(), 64 * 1024) != ARCHIVE_OK)
        return std::optional<std::string>{};
    struct archive_entry* entry = nullptr;
    for (;;) {
        const int rc = archive_read_next_header(reader.get(), &entry);
        if (rc == ARCHIVE_EOF) return std::optional<std::string>{};
        // A damaged directory reads like a jar we cannot open: skipped.
        if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return std::optional<std::string>{};
        const char* name = archive_entry_pathname(entry);
        // Compares the full path inside the jar, so a copy in a subfolder does not match.
        if (!name || std::string_view(name) != member) continue;
        if (archive_entry_filetype(entry) != AE_IFREG) return std::optional<std::string>{};
        std::string data;
        char buffer[16 * 1024];
        for (;;) {
            const la_ssize_t n = archive_read_data(reader.get(), buffer, sizeof buffer);
            // Once the member has been found, a read failure is an error and no longer a skip.
            if (n < 0) {
                const char* why = archive_error_string(reader.get());
                return fail(fmt::format("Could not read {} in {}: {}", member, jar.string(),
                                        why ? why : "read error"));
            }
            if (n == 0) break;
            // Counts the bytes actually unpacked and checks before appending, so data never
            // exceeds max_bytes. With a limit of 20000, chunks of 16384 and 3616 pass, and one
            // more byte fails.
            if (data.size() + static_cast<std::size_t>(n) > max_bytes)
                return fail(fmt::format("{} has a {} larger than {} bytes", jar.string(), member, max_bytes));
            data.append(buffer, static_cast<std::size_t>(n));
        }
        return std::optional<std::string>(std::move(data));
    }
}

// Accepts a single string or an array of alternatives. {"a": ">=1", "b": [">=2", 5], "c": []}
// gives a and b with one predicate each and drops c. A null pointer or a value that is not an
// object gives no relations.
std::vector<FabricRelation> fabric_relations(const Json* value) {
    std::vector<FabricRelation> out;
    if (!value || !value->is_object()) return out;
    for (auto it = value->begin(); it != value->end(); ++it) {  // Json keeps keys in byte order
        if (it->is_string()) {
            out.push_back({it.key(), {it->get<std::string>()}});
        } else if (it->is_array()) {
            std::vector<std::string> predicates;
            for (const Json& p : *it)
                if (p.is_string()) predicates.push_back(p.get<std::string>());
            // An empty predicate list would match no version, and first_problem would then report
            // a depends relation as unsatisfied.
            if (!predicates.empty()) out.push_back({it.key(), std::move(predicates)});
        }
    }
    return out;
}

Result<std::optional<FabricInstalledMod>> read_fabric_mod(const stdfs::path& game_dir, const Json& entry) {
    if (!entry.is_object()) return std::optional<FabricInstalledMod>{};
    auto slug = entry.find("slug");
    auto filename = entry.find("filename");
    if (slug == entry.end() || !slug->is_string() || filename == entry.end() || !filename->is_string())
        return std::optional<FabricInstalledMod>{};
    auto name = last_plain_component(filename->get_ref<const std::string&>());
    if (!name) return std::optional<FabricInstalledMod>{};
    const stdfs::path jar = mods_dir_of(game_dir) / *name;

    SKERRY_TRY(bytes, read_jar_member(jar, "fabric.mod.json", kMaxFabricMetadataBytes));
    if (!bytes) return std::optional<FabricInstalledMod>{};
    // Checked before parsing so that bad encoding gets its own message.
    if (!text::is_valid_utf8(*bytes))
        return fail(fmt::format("{} has a fabric.mod.json that is not valid UTF-8", jar.string()));
    auto parsed = parse_json(*bytes);
    if (!parsed) return fail(jar.string() + " has an invalid fabric.mod.json", std::move(parsed.error()));
    const Json& meta = *parsed;
    if (!meta.is_object()) return std::optional<FabricInstalledMod>{};
    // first_problem looks mods up by id, so a mod without a usable one is skipped.
    auto id = meta.find("id");
    if (id == meta.end() || !id->is_string() || id->get_ref<const std::string&>().empty())
        return std::optional<FabricInstalledMod>{};

    FabricInstalledMod mod;
    mod.slug = slug->get<std::string>();
    mod.id = id->get<std::string>();
    auto version = meta.find("version");
    // A missing or non-text version becomes "0.0.0", which gives the predicates something to
    // compare with.
    mod.version = version != meta.end() && version->is_string() ? version->get<std::string>() : "0.0.0";
    // The pointers lead into parsed, which outlives the calls below; null stands for an absent
    // key.
    auto relation = [&](const char* key) -> const Json* {
        auto it = meta.find(key);
        return it == meta.end() ? nullptr : &*it;
    };
    mod.depends = fabric_relations(relation("depends"));
    mod.breaks = fabric_relations(relation("breaks"));
    mod.conflicts = fabric_relations(relation("conflicts"));
    return std::optional<FabricInstalledMod>(std::move(mod));
}

}  // namespace skerryclient_lib::mods
