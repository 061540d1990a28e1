#include "minecraft/verify.hpp"

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <set>

#include "core/storage.hpp"
#include "base/text.hpp"

#include "minecraft/assets.hpp"
#include "minecraft/file_integrity.hpp"
#include "minecraft/library_paths.hpp"
#include "minecraft/parallel_verify.hpp"
#include "minecraft/rules.hpp"
#include "minecraft/safe_paths.hpp"
#include "minecraft/version_json.hpp"

namespace skerryclient_lib::minecraft {

namespace {

std::optional<std::uint64_t> size_on_disk(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

std::optional<std::uint64_t> nonzero(std::uint64_t v) {
    if (v == 0) return std::nullopt;
    return v;
}


struct Walk {
    IntegrityCounts counts;
    Json issues = Json::array();
};

// The asset checks of the last index read, by game folder and the index's SHA-1. An index file
// that passed against that digest holds exactly that document, so reading and parsing it again
// would give the same checks; a changed index fails the digest first and is read afresh.
struct IndexChecks {
    std::string game_dir;
    std::string digest;  // lower case
    std::shared_ptr<const std::vector<FileCheck>> checks;
};

std::mutex index_checks_mutex;
IndexChecks last_index_checks;

std::shared_ptr<const std::vector<FileCheck>> cached_index_checks(const std::string& game_dir,
                                                                  const std::string& digest) {
    std::lock_guard lock(index_checks_mutex);
    if (last_index_checks.game_dir != game_dir || last_index_checks.digest != digest) return nullptr;
    return last_index_checks.checks;
}

void remember_index_checks(IndexChecks entry) {
    std::lock_guard lock(index_checks_mutex);
    last_index_checks = std::move(entry);
}

// Every name counts, as the index lists them; shared objects are hashed once thanks to stamps.
Result<std::vector<FileCheck>> read_index_checks(const std::filesystem::path& game_dir,
                                                 const std::filesystem::path& index_path) {
    auto text = fs::read_file_bytes(index_path);
    if (!text) return fail("unreadable");
    SKERRY_TRY(index, parse_asset_index(*text));
    SKERRY_CHECK(check_asset_hashes(index));
    std::vector<FileCheck> checks;
    checks.reserve(index.objects.size());
    for (const auto& [name, o] : index.objects) checks.push_back({asset_path(game_dir, o.hash).native(), o.hash, o.size});
    return checks;
}

}  // namespace

std::filesystem::path verified_checksums_path(const std::filesystem::path& game_dir) {
    return game_dir / "cache" / "verified-checksums-v1.json";
}

Json integrity_issue(const std::filesystem::path& path, std::string_view kind, std::optional<std::uint64_t> actual_size,
                     std::optional<std::uint64_t> expected_size) {
    Json issue = Json::object();
    issue["path"] = text::from_utf8_lossy(path.native());
    issue["issue"] = std::string(kind);
    issue["actualSize"] = actual_size ? Json(*actual_size) : Json(nullptr);
    issue["expectedSize"] = expected_size ? Json(*expected_size) : Json(nullptr);
    return issue;
}

Json integrity_report(std::string_view version_id, const IntegrityCounts& counts, Json issues) {
    Json report = Json::object();
    report["versionId"] = std::string(version_id);
    report["totalFiles"] = counts.total_files;
    report["verified"] = counts.verified;
    report["missing"] = counts.missing;
    report["corrupted"] = counts.corrupted;
    report["repaired"] = 0;
    report["issues"] = std::move(issues);
    report["isPlayable"] = counts.missing == 0 && counts.corrupted == 0;
    return report;
}

void check_installed_file(const std::string& path, std::uint64_t expected_size, bool passed, IntegrityCounts& counts,
                          Json& issues) {
    ++counts.total_files;
    if (passed) {  // a file that passed was there: no second metadata call
        ++counts.verified;
        return;
    }
    auto size = size_on_disk(path);
    if (!size) {
        ++counts.missing;
        issues.push_back(integrity_issue(path, "missing", std::nullopt, nonzero(expected_size)));
        return;
    }
    ++counts.corrupted;
    const bool size_differs = expected_size != 0 && expected_size != *size;
    issues.push_back(
        integrity_issue(path, size_differs ? "size mismatch" : "checksum mismatch", *size, nonzero(expected_size)));
}

void check_installed_file(const std::filesystem::path& path, std::string_view expected_digest,
                          std::uint64_t expected_size, IntegrityCounts& counts, Json& issues) {
    check_installed_file(path.native(), expected_size, file_integrity::verify_file(path, expected_digest, expected_size),
                         counts, issues);
}

Json verify_version(const std::filesystem::path& game_dir, std::string_view version_id) {
    Walk walk;
    walk.counts.total_files = 1;
    const auto json_path = version_json_path(game_dir, version_id);
    if (!is_safe_component(version_id)) {
        // Nothing outside the versions folder is looked at for a hostile id.
        walk.counts.missing = 1;
        walk.issues.push_back(integrity_issue(std::string(version_id), "missing", std::nullopt, std::nullopt));
        return integrity_report(version_id, walk.counts, std::move(walk.issues));
    }
    const auto stamps = verified_checksums_path(game_dir);
    file_integrity::load_stamps(stamps);

    auto text = fs::read_file_bytes(json_path);
    if (!text) {
        walk.counts.missing = 1;
        walk.issues.push_back(integrity_issue(json_path, "missing", std::nullopt, std::nullopt));
        return integrity_report(version_id, walk.counts, std::move(walk.issues));
    }
    if (text->empty()) {
        walk.counts.corrupted = 1;
        walk.issues.push_back(integrity_issue(json_path, "empty", 0, std::nullopt));
        return integrity_report(version_id, walk.counts, std::move(walk.issues));
    }
    auto version = parse_version_json(*text);
    if (!version) {
        walk.counts.corrupted = 1;
        walk.issues.push_back(integrity_issue(json_path, "invalid version metadata", text->size(), std::nullopt));
        return integrity_report(version_id, walk.counts, std::move(walk.issues));
    }
    walk.counts.verified = 1;

    const auto& client = version->downloads.client;
    check_installed_file(client_jar_path(game_dir, version_id), client.sha1, client.size, walk.counts, walk.issues);

    std::set<std::string> seen;
    auto check_library_file = [&](const LibraryArtifact& artifact) {
        if (!seen.insert(artifact.relative_path).second) return;
        check_installed_file(game_dir / "libraries" / artifact.relative_path, artifact.file.sha1, artifact.file.size,
                             walk.counts, walk.issues);
    };
    for (const Library& library : version->libraries) {
        if (!library_allowed(library)) continue;
        if (has_own_artifact(library))
            if (auto artifact = artifact_for_library(library)) check_library_file(*artifact);
        auto native = native_artifact_for_library(library);
        if (native && *native && !(*native)->relative_path.empty()) check_library_file(**native);
    }

    const auto& ref = version->asset_index;
    if (is_safe_component(ref.id)) {
        const auto index_path = asset_index_path(game_dir, ref.id);
        const bool index_passed = file_integrity::verify_file(index_path, ref.sha1, 0);
        check_installed_file(index_path.native(), 0, index_passed, walk.counts, walk.issues);
        if (index_passed) {
            // Only a real digest names the document; without one the file was merely present.
            const std::string digest = is_sha1_hex(ref.sha1) ? text::ascii_lower(ref.sha1) : std::string();
            auto checks = digest.empty() ? nullptr : cached_index_checks(game_dir.native(), digest);
            Result<void> read_ok;
            if (!checks) {
                if (auto fresh = read_index_checks(game_dir, index_path)) {
                    checks = std::make_shared<const std::vector<FileCheck>>(std::move(*fresh));
                    if (!digest.empty()) remember_index_checks({game_dir.native(), digest, checks});
                } else {
                    read_ok = fail(std::move(fresh.error()));
                }
            }
            if (read_ok) {
                auto passed = verify_files(*checks);
                for (std::size_t i = 0; i < checks->size(); ++i) {
                    const FileCheck& c = (*checks)[i];
                    check_installed_file(c.path, c.size, passed[i], walk.counts, walk.issues);
                }
            } else {
                if (walk.counts.verified > 0) --walk.counts.verified;
                ++walk.counts.corrupted;
                walk.issues.push_back(
                    integrity_issue(index_path, "invalid asset index", size_on_disk(index_path.native()), std::nullopt));
            }
        }
    } else {
        // An index id that is no plain file name is never looked up on disk.
        ++walk.counts.total_files;
        ++walk.counts.corrupted;
        walk.issues.push_back(integrity_issue(std::string(ref.id), "invalid asset index", std::nullopt, std::nullopt));
    }

    file_integrity::save(stamps);
    return integrity_report(version_id, walk.counts, std::move(walk.issues));
}

}  // namespace skerryclient_lib::minecraft
