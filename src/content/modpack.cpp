#include "content/modpack.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <set>
#include <thread>
#include <utility>

#include "base/digest.hpp"
#include "base/file_write.hpp"
#include "base/text.hpp"
#include "base/unique_fd.hpp"
#include "config/endpoints.hpp"
#include "content/client.hpp"
#include "content/download.hpp"
#include "content/leftovers.hpp"
#include "content/pack_archive.hpp"
#include "content/pending_import.hpp"
#include "content/record.hpp"
#include "core/storage.hpp"
#include "minecraft/download.hpp"
#include "mods/profile_files.hpp"
#include "transfer/body_download.hpp"
#include "transfer/transfer_control.hpp"

namespace skerryclient_lib::content {

namespace {

constexpr std::string_view kIndexName = "modrinth.index.json";

using mods::location_key;

std::string with_slashes(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

bool exists_here(const stdfs::path& path) {
    std::error_code ec;
    return stdfs::exists(stdfs::symlink_status(path, ec));
}

struct IndexFile {
    std::string path;  // as listed, backslashes turned into "/"
    std::string key;   // its location
    stdfs::path target;
    std::string url;
    ExpectedDigest digest;
    std::uint64_t cap = 0;
    bool declared_size = false;
    bool adopted = false;  // already in place with the listed digest; not fetched again
    bool skipped = false;  // no longer the pack's to take when the files moved in
    stdfs::path staged;
};

struct OverrideEntry {
    std::string rest;
    std::string key;  // its location
    stdfs::path target;
    bool is_directory = false;
    stdfs::path staged;
    // A file already at the target: its content is hashed and compared with the target's.
    std::shared_ptr<digest::Hasher> compared;
    bool adopted = false;
    bool skipped = false;  // no longer the pack's to take when the files moved in
};

constexpr digest::Algorithm kCompareAlgorithm = digest::Algorithm::sha256;

// What an import may do with a file already at a location.
enum class Take {
    place,    // write the pack's file over it (the pack's own earlier file, being replaced)
    if_same,  // list it as the pack's without writing, when it holds the pack's bytes
    skip,     // leave it and do not list it
};

// Who a file in place belongs to, asked of the profile's keeper. Another item's file is never
// overwritten: it is shared (one more owner) when it holds the pack's bytes. The pack's own file
// (on its record entry, or placed by an unfinished import of it) is replaced by an update and
// otherwise kept when it holds the pack's bytes. Any other file is the player's: never taken.
class Ownership {
  public:
    Ownership(const stdfs::path& game_dir, const ImportKey& pack)
        : pending_(pending_import_files(game_dir, pack)), pack_(earlier_installations(pack.project, "modpack", pack.world)) {}
    Take decide(const mods::ProfileFiles& files, const std::string& key, bool replace) const {
        if (files.carried_by_others(key, pack_)) return Take::if_same;
        if (pending_.contains(key) || files.carried_by(key, pack_.content)) return replace ? Take::place : Take::if_same;
        return Take::skip;
    }
    const mods::Leaving& pack() const { return pack_; }

  private:
    std::set<std::string> pending_;  // placed by an unfinished import of the pack, read before this one lists its own
    mods::Leaving pack_;
};

// The pack's list of files it is placing, dropped once the pack's entry is written. A failed
// import leaves on it only what it had taken over.
class PendingList {
  public:
    PendingList(stdfs::path game_dir, ImportKey pack, std::string owner, std::vector<PlacedFile> survivors)
        : game_dir_(std::move(game_dir)),
          pack_(std::move(pack)),
          owner_(std::move(owner)),
          survivors_(std::move(survivors)) {}
    PendingList(const PendingList&) = delete;
    PendingList& operator=(const PendingList&) = delete;
    void keep() { kept_ = true; }
    ~PendingList() {
        if (kept_) return;
        if (survivors_.empty() || !note_pending_import(game_dir_, pack_, owner_, survivors_))
            forget_pending_import(game_dir_, pack_);
    }

  private:
    stdfs::path game_dir_;
    ImportKey pack_;
    std::string owner_;
    std::vector<PlacedFile> survivors_;
    bool kept_ = false;
};

Result<std::unique_ptr<UniqueFd>> create_staged(const stdfs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail(Error::os(errno).context("Could not stage " + text::from_utf8_lossy(path.native())));
    return std::make_unique<UniqueFd>(fd);
}

Result<void> fetch_index_file(http::Client& client, const IndexFile& file) {
    SKERRY_TRY(fd, create_staged(file.staged));
    body_download::FileSink sink(fd->get(), file.cap,
                                 file.declared_size ? "Modpack file is larger than its declared size"
                                                    : "Modpack file is too large",
                                 file.digest.algorithm);
    SKERRY_CHECK(body_download::fetch(client, {.url = endpoints::rewrite(file.url)}, sink));
    SKERRY_CHECK(fd->close());
    if (!digest_matches(sink.hex(), file.digest.hex)) return fail("Modpack file checksum failed");
    return {};
}

// Fetches every index file into its staged name, a few side by side. The error reported is that
// of the first failed file in index order, so the outcome does not depend on timing.
Result<void> fetch_index_files(std::vector<IndexFile>& files, unsigned workers) {
    if (files.empty()) return {};
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::optional<Error>> errors(files.size());
    auto work = [&] {
        auto client = make_client();
        while (true) {
            const std::size_t i = next.fetch_add(1);
            if (i >= files.size() || failed.load()) return;
            if (files[i].adopted) continue;
            Result<void> outcome = client ? transfer_control::checkpoint()
                                          : Result<void>(fail("Could not create content service client"));
            try {
                if (outcome) outcome = fetch_index_file(*client, files[i]);
            } catch (const std::exception&) {
                outcome = fail("Could not download " + files[i].path);
            }
            if (!outcome) {
                errors[i] = std::move(outcome.error());
                failed.store(true);
            }
        }
    };
    const unsigned count = std::max(1u, std::min<unsigned>(workers, static_cast<unsigned>(files.size())));
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < count; ++t) {
        try {
            threads.emplace_back(transfer_control::carried(work));
        } catch (const std::system_error&) {
            break;  // fewer helpers; this thread still does the work
        }
    }
    work();
    for (auto& t : threads) t.join();
    for (auto& e : errors)
        if (e) return fail(std::move(*e));
    return {};
}

// Creates the missing folders down to `dir`, remembering each for a roll-back.
Result<void> make_folders(const stdfs::path& dir, std::vector<stdfs::path>& created) {
    std::vector<stdfs::path> missing;
    for (stdfs::path p = dir; !p.empty() && !exists_here(p); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        std::error_code ec;
        stdfs::create_directory(*it, ec);
        if (ec) return fail(Error::os(ec).context("Could not create " + text::from_utf8_lossy(it->native())));
        created.push_back(*it);
    }
    return {};
}

struct Activated {
    stdfs::path target;
    bool had_previous = false;
};

class Activation {
  public:
    Result<void> folder(const stdfs::path& dir) { return make_folders(dir, created_); }

    Result<void> file(const stdfs::path& staged, const stdfs::path& target) {
        SKERRY_CHECK(make_folders(target.parent_path(), created_));
        const std::string shown = text::from_utf8_lossy(target.native());
        const stdfs::path previous = previous_of(target);
        std::error_code ec;
        Activated step{target, exists_here(target)};
        if (step.had_previous) {
            stdfs::remove(previous, ec);
            stdfs::rename(target, previous, ec);
            if (ec) return fail(Error::os(ec).context("Could not preserve " + shown));
        }
        stdfs::rename(staged, target, ec);
        if (ec) {
            const Error error = Error::os(ec);
            std::error_code ignore;
            if (step.had_previous) stdfs::rename(previous, target, ignore);
            return fail(fs::could_not_activate_context(error, target));
        }
        done_.push_back(std::move(step));
        return {};
    }

    void commit() {
        done_.clear();
        created_.clear();
    }

    ~Activation() {
        // Not committed: put back what was there before.
        for (auto it = done_.rbegin(); it != done_.rend(); ++it) {
            std::error_code ec;
            stdfs::remove(it->target, ec);
            if (it->had_previous) stdfs::rename(previous_of(it->target), it->target, ec);
        }
        for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
            std::error_code ec;
            stdfs::remove(*it, ec);  // only when empty
        }
    }

  private:
    std::vector<Activated> done_;
    std::vector<stdfs::path> created_;
};

Result<Json> read_index(std::string_view pack_bytes, const PackLimits& limits) {
    SKERRY_TRY(text,
               read_pack_entry(pack_bytes, kIndexName, limits.index_bytes, "Modpack index is too large"));
    if (!text) return fail("Modpack is missing modrinth.index.json");
    if (!text::is_valid_utf8(*text)) return fail("Modpack index is not valid UTF-8");
    auto parsed = parse_json(*text);
    if (!parsed) return fail("Modpack index is not valid JSON", std::move(parsed.error()));
    return std::move(*parsed);
}

}  // namespace

Result<Json> import_modpack(const stdfs::path& game_dir, std::string_view pack_bytes, std::string_view identifier,
                            const std::optional<std::string>& world, bool replace, Json entry,
                            const PackLimits& limits) {
    SKERRY_TRY(index, read_index(pack_bytes, limits));
    const ImportKey pack{std::string(identifier), world};
    const Ownership owners(game_dir, pack);
    // What the import takes as its own, from its decision until its entry is written.
    mods::FileClaim claim(game_dir, {});
    auto keeper = std::make_optional(mods::ProfileFiles::open(game_dir));

    std::set<std::string> seen;
    std::vector<IndexFile> downloads;
    if (index.is_object()) {
        auto files = index.find("files");
        if (files != index.end() && files->is_array()) {
            for (const Json& f : *files) {
                const auto raw = string_at(f, "path");
                if (!raw) return fail("Modpack file path missing");
                IndexFile file;
                file.path = with_slashes(*raw);
                file.key = location_key(file.path);
                if (!seen.insert(file.key).second)
                    return fail("Modpack contains the same path more than once");
                SKERRY_CHECK(safe_join(game_dir, file.path));
                if (!mods::has_one_spelling(*raw)) return fail("Archive contained an unsafe path");
                file.target = game_dir / file.key;
                const Take take = exists_here(file.target) ? owners.decide(*keeper, file.key, replace) : Take::place;
                if (take != Take::place) {
                    const auto expected = expected_digest(value_or(f, "hashes", nullptr));
                    if (take == Take::if_same && expected && file_has_digest(file.target, *expected)) {
                        file.adopted = true;
                        file.digest = *expected;
                        claim.add(file.key);
                        downloads.push_back(std::move(file));
                    }
                    continue;
                }
                const Json links = value_or(f, "downloads", nullptr);
                if (!links.is_array() || links.empty() || !links.front().is_string())
                    return fail("Modpack file download missing");
                file.url = links.front().get<std::string>();
                if (!is_allowed_download_url(file.url)) return fail("Modpack file download must use HTTPS");
                auto expected = expected_digest(value_or(f, "hashes", nullptr));
                if (!expected) return fail("Modpack file is missing a supported checksum");
                file.digest = std::move(*expected);
                const Json size = value_or(f, "fileSize", nullptr);
                file.declared_size = size.is_number_unsigned() && size.get<std::uint64_t>() > 0;
                file.cap = file.declared_size ? size.get<std::uint64_t>() : limits.file_bytes;
                claim.add(file.key);
                downloads.push_back(std::move(file));
            }
        }
    }

    // Inside the game directory, so that files move in by rename; removed with its content when
    // the import ends.
    SKERRY_TRY(staging, StagingFolder::create(game_dir));
    for (auto& d : downloads)
        if (!d.adopted) d.staged = staging->next();

    // Override trees: checked and unpacked into the staging folder before anything is fetched.
    std::vector<OverrideEntry> overrides;
    std::uint64_t unpacked = 0;
    // Every override's bytes count against the unpacked limit, whether kept or only compared.
    auto counted = [&unpacked, &limits](auto take) {
        return std::optional<EntrySink>(
            EntrySink([&unpacked, &limits, take](std::string_view block) -> Result<void> {
                unpacked += block.size();
                if (unpacked > limits.unpacked_bytes)
                    return fail("Modpack archive unpacks to more than its limit");
                return take(block);
            }));
    };
    SKERRY_CHECK(walk_pack(
        pack_bytes,
        [&](const PackEntry& entry) -> Result<std::optional<EntrySink>> {
            const std::string name = with_slashes(entry.name);
            std::string rest;
            if (name.starts_with("overrides/")) {
                rest = name.substr(10);
            } else if (name.starts_with("client-overrides/")) {
                rest = name.substr(17);
            } else {
                return std::optional<EntrySink>{};
            }
            if (rest.empty()) return std::optional<EntrySink>{};
            const std::string key = location_key(rest);
            if (!seen.insert(key).second) return fail("Modpack contains the same path more than once");
            SKERRY_CHECK(safe_join(game_dir, rest));
            // A folder's entry name ends in its one "/".
            const std::string_view stored = entry.is_directory && entry.name.ends_with('/')
                                                ? std::string_view(entry.name).substr(0, entry.name.size() - 1)
                                                : std::string_view(entry.name);
            if (!mods::has_one_spelling(stored)) return fail("Archive contained an unsafe path");
            // Links and special files are never recreated from a pack.
            if (!entry.is_directory && !entry.is_regular) return fail("Archive contained an unsafe path");
            OverrideEntry item;
            item.rest = rest;
            item.key = key;
            item.target = game_dir / key;
            item.is_directory = entry.is_directory;
            if (item.is_directory) {
                overrides.push_back(std::move(item));
                return std::optional<EntrySink>{};
            }
            const Take take = exists_here(item.target) ? owners.decide(*keeper, key, replace) : Take::place;
            if (take != Take::place) {
                std::error_code ec;
                if (take == Take::skip || !stdfs::is_regular_file(stdfs::symlink_status(item.target, ec)))
                    return std::optional<EntrySink>{};
                auto hasher = std::make_shared<digest::Hasher>(kCompareAlgorithm);
                item.compared = hasher;
                overrides.push_back(std::move(item));
                return counted([hasher](std::string_view block) -> Result<void> {
                    hasher->update(block);
                    return {};
                });
            }
            item.staged = staging->next();
            claim.add(key);
            SKERRY_TRY(fd, create_staged(item.staged));
            std::shared_ptr<UniqueFd> out(std::move(fd));
            auto sink = counted([out](std::string_view block) { return write_all(out->get(), block); });
            // Closed as its entry ends, so that a pack of any size holds one staged file open.
            sink->end = [out, shown = text::from_utf8_lossy(item.target.native())]() -> Result<void> {
                if (auto closed = out->close(); !closed)
                    return fail(std::move(closed.error()).context("Could not stage " + shown));
                return {};
            };
            overrides.push_back(std::move(item));
            return sink;
        },
        // The local phases run under the profile's records lock: they hear a cancel, but never
        // wait out a pause there.
        limits.unpacked_bytes, "Modpack archive unpacks to more than its limit", transfer_control::unless_cancelled));
    for (auto& o : overrides) {
        if (!o.compared) continue;
        const auto present = digest::hex_of_file(kCompareAlgorithm, o.target);
        o.adopted = present && *present == o.compared->finish_hex();
        if (o.adopted) claim.add(o.key);
    }
    // The long part runs without the lock; what was decided is held by the claim meanwhile.
    keeper.reset();

    SKERRY_CHECK(fetch_index_files(downloads, limits.download_workers));

    // Decided again, under the lock, as the files move in: the profile may have changed meanwhile.
    keeper.emplace(mods::ProfileFiles::open(game_dir, &claim));
    // A file found in place stays taken while it stands; one fetched goes in unless the location
    // has become another's or the player's, or is shared when it holds the same bytes.
    auto settle = [&](const stdfs::path& target, const std::string& key, const stdfs::path& staged, bool& adopted,
                      bool& skipped) {
        if (adopted) {
            skipped = !exists_here(target);
            return;
        }
        if (!exists_here(target)) return;
        switch (owners.decide(*keeper, key, replace)) {
            case Take::place: return;
            case Take::skip: skipped = true; return;
            case Take::if_same: break;
        }
        const auto present = digest::hex_of_file(kCompareAlgorithm, target);
        const auto ours = digest::hex_of_file(kCompareAlgorithm, staged);
        adopted = present && ours && *present == *ours;
        skipped = !adopted;
    };
    for (auto& d : downloads) settle(d.target, d.key, d.staged, d.adopted, d.skipped);
    for (auto& o : overrides)
        if (!o.is_directory && !(o.compared && !o.adopted)) settle(o.target, o.key, o.staged, o.adopted, o.skipped);

    // Listed before the first file moves in, so that an interrupted import's files can be told
    // from everyone else's and what it moved aside from what a killed one left.
    // Each with the digest of its bytes, so that a later import takes over only what still holds them.
    std::vector<PlacedFile> placing;
    std::vector<PlacedFile> taken_over;
    for (const auto& d : downloads) {
        if (d.skipped) continue;
        placing.push_back({d.key, d.digest.algorithm, d.digest.hex});
        if (d.adopted) taken_over.push_back(placing.back());
    }
    for (const auto& o : overrides) {
        if (o.is_directory || o.skipped || (o.compared && !o.adopted)) continue;
        SKERRY_TRY(hex, digest::hex_of_file(kCompareAlgorithm, o.adopted ? o.target : o.staged));
        placing.push_back({o.key, kCompareAlgorithm, std::move(hex)});
        if (o.adopted) taken_over.push_back(placing.back());
    }
    std::optional<PendingList> pending;
    if (!placing.empty()) {
        const std::string owner = staging->path().filename().native();
        SKERRY_CHECK(note_pending_import(game_dir, pack, owner, placing));
        pending.emplace(game_dir, pack, owner, std::move(taken_over));
    }

    Activation activation;
    std::vector<std::string> written;  // one spelling per location, as placed
    std::vector<stdfs::path> placed;
    // Until the entry is written a cancel undoes the import; each move is one step of it.
    for (const auto& d : downloads) {
        if (d.skipped) continue;
        SKERRY_CHECK(transfer_control::unless_cancelled());
        if (!d.adopted) SKERRY_CHECK(activation.file(d.staged, d.target));
        written.push_back(d.key);
        placed.push_back(d.target);
    }
    for (const auto& o : overrides) {
        SKERRY_CHECK(transfer_control::unless_cancelled());
        if (o.is_directory) {
            SKERRY_CHECK(activation.folder(o.target));
            continue;
        }
        if (o.skipped || (o.compared && !o.adopted)) continue;
        if (!o.adopted) SKERRY_CHECK(activation.file(o.staged, o.target));
        written.push_back(o.key);
        placed.push_back(o.target);
    }

    if (!replace) {
        // What the pack placed before and this import left as it stood stays the pack's.
        std::set<std::string> listed(written.begin(), written.end());
        for (const auto& earlier : keeper->files_of(owners.pack().content)) {
            const std::string key = location_key(earlier);
            if (listed.contains(key) || !safe_join(game_dir, earlier) || !exists_here(game_dir / key)) continue;
            listed.insert(key);
            written.push_back(key);
        }
    }
    // The last moment a cancel is heard: the release below already deletes files.
    SKERRY_CHECK(transfer_control::unless_cancelled());
    // The entry answers for the pack's files from here; an update's earlier files that this
    // release no longer carries go unless another item carries them.
    if (replace) SKERRY_CHECK(keeper->release(owners.pack(), std::set<std::string>(written.begin(), written.end())));
    entry["installed_files"] = written;
    keeper->put_content(same_installation(entry), entry);
    SKERRY_CHECK(keeper->commit());
    activation.commit();
    if (pending) pending->keep();
    forget_pending_import(game_dir, pack);
    // The pack's file now stands under each name: what a replacement (this one, or one a kill
    // interrupted) moved aside is no longer needed.
    for (const auto& target : placed) {
        std::error_code ec;
        const auto previous = previous_of(target);
        if (stdfs::is_regular_file(stdfs::symlink_status(previous, ec))) stdfs::remove(previous, ec);
    }
    return entry;
}

Json pack_dependencies(std::string_view pack_bytes, const PackLimits& limits) {
    auto index = read_index(pack_bytes, limits);
    if (!index || !index->is_object()) return Json::object();
    auto deps = index->find("dependencies");
    if (deps == index->end() || !deps->is_object()) return Json::object();
    return *deps;
}

Result<Json> resolve_modpack(std::string_view provider, std::string_view project_id, std::string_view slug,
                             const std::optional<std::string>& minecraft_version,
                             const std::optional<std::string>& loader,
                             const std::optional<std::string>& version_id) {
    if (provider != "modrinth") return fail("Only the Modrinth catalog is supported");
    SKERRY_TRY(identifier, project_identifier(project_id, slug));
    Json release;
    if (version_id && !version_id->empty()) {
        SKERRY_TRY(client, make_client());
        SKERRY_TRY(found, fetch_version(client, *version_id));
        release = std::move(found);
    } else {
        SKERRY_TRY(releases, fetch_project_versions(identifier, minecraft_version.value_or(""), loader));
        if (releases.empty()) return fail("No compatible modpack release was found");
        release = std::move(releases.front());
    }
    SKERRY_TRY(file, release_primary_file(release));
    SKERRY_TRY(bytes, download_release_file(file));
    const Json deps = pack_dependencies(bytes);

    Json game_version;
    if (auto it = deps.find("minecraft"); it != deps.end() && it->is_string()) {
        game_version = *it;
    } else {
        const Json listed = value_or(release, "game_versions", nullptr);
        if (listed.is_array() && !listed.empty() && listed.front().is_string()) game_version = listed.front();
    }
    if (game_version.is_null()) return fail("Modpack did not declare a Minecraft version");

    std::string mod_loader = "vanilla";
    Json loader_version = nullptr;
    static constexpr std::pair<std::string_view, std::string_view> kLoaders[] = {
        {"fabric-loader", "fabric"}, {"neoforge", "neoforge"}, {"forge", "forge"}};
    for (const auto& [key, name] : kLoaders) {
        auto it = deps.find(key);
        if (it != deps.end() && it->is_string()) {
            mod_loader = std::string(name);
            loader_version = *it;
            break;
        }
    }
    return Json{{"loader_version", loader_version},
                {"minecraft_version", game_version},
                {"mod_loader", mod_loader},
                {"pack_version", value_or(release, "version_number", nullptr)},
                {"version_id", value_or(release, "id", nullptr)}};
}

}  // namespace skerryclient_lib::content
