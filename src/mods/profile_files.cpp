/*
 * Keeps track of which records and which running installs name a file in a game folder, and so
 * decides what may be deleted or written over. A `ProfileFiles` takes the records lock, loads the
 * content and managed records and indexes them by file location. Removals change those copies and
 * plan deletions; `commit` writes the records first and deletes afterwards. A `FileClaim` marks an
 * install's files in a table shared by the process: a removal leaves such files alone, and the
 * last claim to end deletes them if no record names them. The records lock is taken before the
 * table's mutex, never while holding it.
 */
#include "mods/profile_files.hpp"

#include <algorithm>
#include <memory>

#include "base/text.hpp"
#include "core/storage.hpp"
#include "mods/managed_record.hpp"
#include "mods/mod_paths.hpp"

namespace skerryclient_lib::mods {

namespace {

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Every refusal gives the same message, so a caller cannot tell which rule the path broke.
Result<stdfs::path> unsafe() {
    return fail("Archive contained an unsafe path");
}

// Claims of installs at work, per game folder, and the files a removal left only for a claim.
struct ClaimTable {
    // Guards both maps. It is not recursive, so code that holds it must call `claimed_locked` and
    // not `claimed`.
    std::mutex mutex;
    // A multiset, because two installs may claim the same file; each ends its own claim and leaves
    // the other's standing.
    std::map<std::string, std::multiset<std::string, std::less<>>> claims;
    // Files that a removal would have deleted had no install claimed them.
    std::map<std::string, std::set<std::string>> orphans;
};

// One table per process; claims made by another process are not seen.
ClaimTable& claim_table() {
    static ClaimTable table;
    return table;
}

const std::string* file_of(const Json& entry) {
    return text_member(entry, "filename");
}

// Where the jar of a managed line lies: "a.jar" gives "mods/a.jar". A line without a usable
// filename gives nothing and so owns no file in the index.
std::optional<std::string> jar_key(const Json& line) {
    const auto* filename = file_of(line);
    if (!filename) return std::nullopt;
    // The same rule that names the jar a removal deletes.
    auto name = last_plain_component(*filename);
    if (!name) return std::nullopt;
    return "mods/" + *name;
}

// Hands over each path as the record spells it; callers turn it into a location key themselves. An
// entry of another shape has no files, which is no error.
template <typename Visit>
void for_each_file(const Json& entry, Visit visit) {
    if (!entry.is_object()) return;
    auto files = entry.find("installed_files");
    if (files == entry.end() || !files->is_array()) return;
    for (const Json& f : *files)
        if (f.is_string()) visit(f.get_ref<const std::string&>());
}

// The entry without the files `gone` holds (by location); whether it named any of them.
bool strip_files(Json& entry, const std::set<std::string>& gone) {
    if (!entry.is_object()) return false;
    auto files = entry.find("installed_files");
    if (files == entry.end() || !files->is_array()) return false;
    // The list is built anew, so the order of the kept files and any elements that are not text
    // survive. The entry itself stays, even when its list ends up empty.
    Json kept = Json::array();
    bool stripped = false;
    for (Json& f : *files) {
        if (f.is_string() && gone.contains(location_key(f.get_ref<const std::string&>()))) {
            stripped = true;
            continue;
        }
        kept.push_back(std::move(f));
    }
    *files = std::move(kept);
    return stripped;
}

}  // namespace

// Two spellings of one place give the same key: ".\mods//a.jar" and "mods/a.jar" both give
// "mods/a.jar". A leading slash is lost and ".." is kept, so a key proves nothing about staying
// inside the folder; that is for `safe_join`. Letter case is kept.
std::string location_key(std::string_view path) {
    std::string key;
    std::string segment;
    auto flush = [&] {
        if (!segment.empty() && segment != ".") {
            if (!key.empty()) key += '/';
            key += segment;
        }
        segment.clear();
    };
    for (const char c : path) {
        if (c == '/' || c == '\\') {
            flush();
        } else {
            segment += c;
        }
    }
    flush();
    return key;
}

// Accepts only the form that `location_key` would give back: "mods/a.jar" passes, while
// "./mods/a.jar" and "mods//a.jar" do not.
bool has_one_spelling(std::string_view path) {
    for (const char c : path) {
        // Where plain char is signed, the bytes of non-ASCII UTF-8 are negative and would pass for
        // control characters without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || byte < 0x20 || byte == 0x7f) return false;
    }
    return text::is_valid_utf8(path) && location_key(path) == path;
}

// Checks the text first, then the folders on disk. "mods\a.jar" is joined as "mods/a.jar";
// "../a.jar", "/a.jar" and "C:a.jar" are refused.
Result<stdfs::path> safe_join(const stdfs::path& base, std::string_view relative) {
    std::string text(relative);
    for (char& c : text)
        if (c == '\\') c = '/';
    // A NUL would cut the name short in system calls, and a colon can name a drive on Windows.
    if (text.empty() || text.find('\0') != std::string::npos || text.find(':') != std::string::npos)
        return unsafe();
    if (text.front() == '/') return unsafe();
    std::vector<std::string_view> names;
    std::string_view rest(text);
    bool first = true;
    while (true) {
        const auto slash = rest.find('/');
        const std::string_view seg = rest.substr(0, slash);
        if (seg == "..") return unsafe();
        // Only a leading "." is refused: "./mods/a.jar" fails, while "mods/./a.jar" passes.
        if (first && seg == ".") return unsafe();
        first = false;
        if (!seg.empty() && seg != ".") names.push_back(seg);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    if (names.empty()) return unsafe();
    // The launcher's own records and staging files are never content.
    if (names.front().starts_with(".skerryclient")) return unsafe();
    for (const auto& name : names)
        if (ends_with(name, ".skerryclient.part") || ends_with(name, ".skerryclient.previous"))
            return unsafe();
    // A link already inside the game directory would carry writes and deletions out of it.
    stdfs::path walk = base;
    // The last name is left out of the walk, so the target itself may be a link. The walk stops at
    // the first folder that does not exist, as nothing below it can be a link.
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        walk /= stdfs::path(std::string(names[i]));
        std::error_code ec;
        const auto status = stdfs::symlink_status(walk, ec);
        if (ec || !stdfs::exists(status)) break;
        if (stdfs::is_symlink(status)) return unsafe();
    }
    return stdfs::path(base.native() + "/" + text);
}

// One key serves for both fields, so a caller may hold either a slug or a project id.
bool of_project(const Json& entry, std::string_view key) {
    const auto* slug = text_member(entry, "slug");
    if (slug && *slug == key) return true;
    const auto* project = text_member(entry, "project_id");
    return project && *project == key;
}

// --- claims

FileClaim::FileClaim(const stdfs::path& game_dir, std::vector<std::string> relatives) : game_dir_(game_dir) {
    for (const auto& r : relatives) add(r);
}

// The source is left without keys, so its destructor returns at once and the claim is not ended
// twice.
FileClaim::FileClaim(FileClaim&& other) noexcept
    : game_dir_(std::move(other.game_dir_)),
      keys_(std::exchange(other.keys_, {})),
      placed_(std::exchange(other.placed_, {})) {}

FileClaim& FileClaim::operator=(FileClaim&& other) noexcept {
    if (this != &other) {
        // The claim held so far ends first, which may delete files it had placed; overwriting the
        // keys would leave them in the table for good.
        end();
        game_dir_ = std::move(other.game_dir_);
        keys_ = std::exchange(other.keys_, {});
        placed_ = std::exchange(other.placed_, {});
    }
    return *this;
}

FileClaim::~FileClaim() {
    end();
}

void FileClaim::add(std::string_view relative) {
    std::string key = location_key(relative);
    // Counted once per claim however often it is named, because `end` takes back exactly one count
    // per key.
    if (std::find(keys_.begin(), keys_.end(), key) != keys_.end()) return;
    auto& table = claim_table();
    std::lock_guard guard(table.mutex);
    table.claims[records_key(game_dir_)].insert(key);
    keys_.push_back(std::move(key));
}

// Marks a file this install put in place. When the claim ends, the file is deleted unless a record
// names it or another claim holds it, so the records must be committed before that.
void FileClaim::placed(std::string_view relative) {
    add(relative);
    std::string key = location_key(relative);
    if (std::find(placed_.begin(), placed_.end(), key) == placed_.end()) placed_.push_back(std::move(key));
}

// Suppose A and B claim "mods/a.jar" and A placed it. When A ends, B still counts, so the key
// becomes an orphan; when B ends, the orphan is picked up and the file is deleted unless it was
// recorded.
void FileClaim::end() {
    if (keys_.empty()) return;
    const std::string dir = records_key(game_dir_);
    std::vector<std::string> left;  // what a removal left for this install alone
    {
        auto& table = claim_table();
        std::lock_guard guard(table.mutex);
        // The brackets create empty sets for a folder not yet in the table; they are erased again
        // below so the table does not grow.
        auto& claims = table.claims[dir];
        auto& orphans = table.orphans[dir];
        for (const auto& key : keys_) {
            // Erased by iterator, which drops one count. Erasing by value would drop the claims of
            // other installs as well.
            if (auto it = claims.find(key); it != claims.end()) claims.erase(it);
            const bool mine = std::find(placed_.begin(), placed_.end(), key) != placed_.end();
            if (claims.contains(key)) {
                // Another install still holds it: whoever lets go last settles it.
                if (mine) orphans.insert(key);
                continue;
            }
            // The erase stands first so that the orphan mark is cleared even when the file is this
            // install's own.
            if (orphans.erase(key) || mine) left.push_back(key);
        }
        if (claims.empty()) table.claims.erase(dir);
        if (orphans.empty()) table.orphans.erase(dir);
    }
    // Emptied here so that a second `end`, such as the destructor's, does nothing.
    keys_.clear();
    placed_.clear();
    // The table's mutex is already released at this point: opening the keeper may wait for the
    // records lock, and `claimed` takes the mutex again.
    if (left.empty()) return;
    // It goes now unless the install recorded it or another one has claimed it since.
    auto files = ProfileFiles::open(game_dir_);
    std::vector<std::string> removed, preserved;
    for (const auto& key : left)
        if (!files.carried(key) && !files.claimed(key)) files.delete_file(key, removed, preserved);
}

// --- the keeper

ProfileFiles::ProfileFiles(stdfs::path game_dir, std::unique_lock<std::recursive_mutex> lock)
    : game_dir_(std::move(game_dir)), lock_(std::move(lock)) {}

ProfileFiles ProfileFiles::open(const stdfs::path& game_dir, const FileClaim* own) {
    return open(game_dir, own ? std::vector<const FileClaim*>{own} : std::vector<const FileClaim*>{});
}

// The lock comes before the reads and stays with the keeper, so the records cannot change under it
// through other keepers. Claims in `own` belong to the caller and do not count as someone else's;
// they are kept as pointers and must outlive the keeper's use.
ProfileFiles ProfileFiles::open(const stdfs::path& game_dir, std::vector<const FileClaim*> own) {
    ProfileFiles files(game_dir, lock_records(game_dir));
    files.own_ = std::move(own);
    files.content_ = fs::read_json(game_dir / kContentRecordName, std::vector<Json>{});
    files.managed_ = fs::read_json(managed_record_path(game_dir), std::vector<Json>{});
    // The records as last known on disk, which `commit` needs to put the content record back.
    files.content_written_ = files.content_;
    files.managed_written_ = files.managed_;
    files.index();
    return files;
}

// The index holds positions in the two lists, and erasing or reordering makes those wrong, so each
// change to the lists ends with a rebuild. One file may have several owners.
void ProfileFiles::index() {
    by_file_.clear();
    for (std::size_t i = 0; i < content_.size(); ++i)
        for_each_file(content_[i], [&](const std::string& f) { by_file_.emplace(location_key(f), Ref{true, i}); });
    for (std::size_t i = 0; i < managed_.size(); ++i)
        if (auto key = jar_key(managed_[i])) by_file_.emplace(std::move(*key), Ref{false, i});
}

// Claims are read as they stand, not as they stood when the keeper opened: an install may end its
// claim meanwhile, and what it leaves behind must then be settled by whoever sees it last.
bool ProfileFiles::claimed(const std::string& key) const {
    auto& table = claim_table();
    std::lock_guard guard(table.mutex);
    return claimed_locked(key);
}

// The caller holds the table's mutex.
bool ProfileFiles::claimed_locked(const std::string& key) const {
    auto& table = claim_table();
    auto it = table.claims.find(records_key(game_dir_));
    if (it == table.claims.end()) return false;
    // Own claims are taken off the count: with two claims of which one is own, 1 remains and the
    // file counts as claimed; with the own one alone, 0 remains.
    std::size_t count = it->second.count(key);
    for (const FileClaim* own : own_)
        if (own && count > 0 && std::find(own->keys().begin(), own->keys().end(), key) != own->keys().end())
            --count;
    return count > 0;
}

// One owner that is not leaving is enough to keep the file. An empty test in `leaving` means that
// nothing of that kind leaves, so all such owners count.
bool ProfileFiles::carried_by_others(std::string_view relative, const Leaving& leaving) const {
    const auto [first, last] = by_file_.equal_range(location_key(relative));
    for (auto it = first; it != last; ++it) {
        const Ref& ref = it->second;
        const auto& goes = ref.content ? leaving.content : leaving.managed;
        const Json& owner = ref.content ? content_[ref.index] : managed_[ref.index];
        if (!goes || !goes(owner)) return true;
    }
    return false;
}

// Looks at content entries only; a managed line naming the file is passed over.
bool ProfileFiles::carried_by(std::string_view relative, const EntryTest& owner) const {
    const auto [first, last] = by_file_.equal_range(location_key(relative));
    for (auto it = first; it != last; ++it)
        if (it->second.content && owner(content_[it->second.index])) return true;
    return false;
}

std::vector<std::string> ProfileFiles::files_of(const EntryTest& owner) const {
    std::vector<std::string> files;
    std::set<std::string> seen;
    for (const Json& e : content_)
        if (owner(e))
            for_each_file(e, [&](const std::string& raw) {
                // Duplicates are found by location, but the first recorded spelling is returned,
                // since the path checks before a deletion need it.
                if (seen.insert(location_key(raw)).second) files.push_back(raw);
            });
    return files;
}

bool ProfileFiles::delete_file(const std::string& raw, std::vector<std::string>& removed,
                               std::vector<std::string>& preserved) {
    // The spelling as recorded decides whether it is inside the folder; the location, which file.
    const std::string key = location_key(raw);
    // Both forms are needed: "/mods/a.jar" has the harmless key "mods/a.jar", and only the
    // recorded spelling shows that it points elsewhere.
    if (!safe_join(game_dir_, raw) || !safe_join(game_dir_, key)) {
        preserved.push_back(raw);
        return false;
    }
    const stdfs::path target = game_dir_ / key;
    std::error_code ec;
    // Asks about the link and not its target, so a link is removed itself and a dangling one is
    // still found. A missing file or a folder returns false and goes into neither list.
    const auto status = stdfs::symlink_status(target, ec);
    if (!stdfs::is_regular_file(status) && !stdfs::is_symlink(status)) return false;
    if (stdfs::remove(target, ec) && !ec) {
        removed.push_back(key);
        return true;
    }
    preserved.push_back(raw);
    return false;
}

// Makes the checks of `delete_file` without touching the disk. `absent` lets the records drop the
// name; `stays` means something is there that will not be deleted.
ProfileFiles::Doom ProfileFiles::plan_delete(const std::string& raw,
                                             std::vector<std::string>& preserved) const {
    const std::string key = location_key(raw);
    if (!safe_join(game_dir_, raw) || !safe_join(game_dir_, key)) {
        preserved.push_back(raw);
        return Doom::stays;
    }
    std::error_code ec;
    const auto status = stdfs::symlink_status(game_dir_ / key, ec);
    if (stdfs::is_regular_file(status) || stdfs::is_symlink(status)) return Doom::doomed;
    return stdfs::exists(status) ? Doom::stays : Doom::absent;
}

// The test and the orphan mark share one lock. Were it released between them, the last claim could
// end in the gap and nobody would settle the orphan.
bool ProfileFiles::keep_for_claim(const std::string& key) {
    auto& table = claim_table();
    std::lock_guard guard(table.mutex);
    if (!claimed_locked(key)) return false;
    table.orphans[records_key(game_dir_)].insert(key);
    return true;
}

// Takes the leaving owners out of the records and plans the deletion of files nobody else needs.
// Files in `kept` are passed over. With `forced`, files that others carry go too and are stripped
// from those records. Nothing is written or deleted before `commit`.
Result<Released> ProfileFiles::release(const Leaving& leaving, const std::set<std::string>& kept, bool forced) {
    // Every name is checked before anything is deleted, so a bad line cannot leave the records
    // naming files that are already gone.
    if (leaving.managed)
        for (const Json& line : managed_)
            if (leaving.managed(line))
                if (const auto* filename = file_of(line); filename && !last_plain_component(*filename))
                    return fail("Invalid mod filename");
    std::set<std::string> keep;
    for (const auto& k : kept) keep.insert(location_key(k));
    // The leaving owners' files, in the records' order.
    std::vector<std::string> files = leaving.content ? files_of(leaving.content) : std::vector<std::string>{};
    // Filled with the content files first, so a jar named by both a content entry and a managed
    // line is queued once.
    std::set<std::string> seen;
    for (const auto& raw : files) seen.insert(location_key(raw));
    if (leaving.managed)
        for (const Json& line : managed_)
            if (leaving.managed(line))
                if (auto key = jar_key(line); key && seen.insert(*key).second) files.push_back(*key);

    Released out;
    std::vector<std::string> forced_keys;
    for (const auto& raw : files) {
        const std::string key = location_key(raw);
        if (keep.contains(key)) continue;
        if (forced) {
            forced_keys.push_back(raw);
            continue;
        }
        // A file that a remaining owner carries is left without an orphan mark; only one that
        // would otherwise go is handed to the claim.
        if (carried_by_others(key, leaving)) continue;
        if (keep_for_claim(key)) continue;
        if (plan_delete(raw, out.preserved) == Doom::doomed) {
            // A forecast: the file is still there and may yet be spared at the commit if an
            // install claims it.
            out.removed.push_back(key);
            doomed_.push_back({raw, true});
        }
    }

    const auto before_content = content_.size();
    const auto before_managed = managed_.size();
    if (leaving.content) std::erase_if(content_, [&](const Json& e) { return leaving.content(e); });
    if (leaving.managed) std::erase_if(managed_, [&](const Json& line) { return leaving.managed(line); });
    content_changed_ = content_changed_ || content_.size() != before_content;
    managed_changed_ = managed_changed_ || managed_.size() != before_managed;
    index();
    // Added before the forced files are handled, because `take_away` adds its own to the plan and
    // they would otherwise be listed twice.
    planned_.preserved.insert(planned_.preserved.end(), out.preserved.begin(), out.preserved.end());
    if (!forced_keys.empty()) {
        Released taken = take_away(forced_keys, true);
        out.removed.insert(out.removed.end(), taken.removed.begin(), taken.removed.end());
        out.preserved.insert(out.preserved.end(), taken.preserved.begin(), taken.preserved.end());
        out.shared_with = std::move(taken.shared_with);
    }
    return out;
}

// Removes files whoever owns them and stops every record naming those that go. With
// `spare_claimed` false even a claimed file is deleted. A file that has to stay keeps its place in
// the records.
Released ProfileFiles::take_away(const std::vector<std::string>& relatives, bool spare_claimed) {
    Released out;
    std::set<std::string> gone;
    for (const auto& raw : relatives) {
        const std::string key = location_key(raw);
        // The records stop naming it either way; the install that claims it names it again or,
        // if it gives up, the file goes with its claim.
        if (spare_claimed && keep_for_claim(key)) {
            gone.insert(key);
            continue;
        }
        switch (plan_delete(raw, out.preserved)) {
            case Doom::doomed:
                out.removed.push_back(key);
                doomed_.push_back({raw, spare_claimed});
                gone.insert(key);
                break;
            case Doom::absent:
                gone.insert(key);
                break;  // gone already
            case Doom::stays:
                break;
        }
    }
    planned_.preserved.insert(planned_.preserved.end(), out.preserved.begin(), out.preserved.end());
    if (gone.empty()) return out;
    // A managed line whose jar went leaves, and with it its mod's own entry.
    std::vector<Json> lines_gone;
    std::erase_if(managed_, [&](const Json& line) {
        auto key = jar_key(line);
        if (!key || !gone.contains(*key)) return false;
        lines_gone.push_back(line);
        managed_changed_ = true;
        return true;
    });
    std::erase_if(content_, [&](const Json& e) {
        const auto* type = text_member(e, "content_type");
        // Only a mod's entry leaves with its jar. An entry of another type that lists the same
        // file merely loses that name below.
        if (!type || *type != "mod") return false;
        for (const Json& line : lines_gone) {
            const auto* slug = text_member(line, "slug");
            const auto* project = text_member(line, "project_id");
            // Matched by slug or project id, as a line and its entry need not both carry the same
            // field.
            if ((slug && of_project(e, *slug)) || (project && of_project(e, *project))) {
                content_changed_ = true;
                return true;
            }
        }
        return false;
    });
    for (Json& e : content_) {
        if (!strip_files(e, gone)) continue;
        content_changed_ = true;
        // Reports the entry as it is after stripping, so the caller learns who lost a file.
        out.shared_with.push_back(e);
        planned_.shared_with.push_back(e);
    }
    index();
    return out;
}

// Replaces the entries that `same` accepts; the new one goes to the end of the list, so an updated
// item changes its place.
void ProfileFiles::put_content(const EntryTest& same, Json entry) {
    std::erase_if(content_, [&](const Json& e) { return same(e); });
    if (entry.is_object())
        if (auto files = entry.find("installed_files"); files != entry.end() && files->is_array())
            for (Json& f : *files)
                if (f.is_string()) f = location_key(f.get_ref<const std::string&>());
    content_.push_back(std::move(entry));
    content_changed_ = true;
    index();
}

// Keeps one line per slug, the newest. Lines without a slug count as equal to one another, so a
// new one replaces those stored.
void ProfileFiles::put_managed(const std::vector<Json>& lines) {
    for (const Json& line : lines) {
        const auto* slug = text_member(line, "slug");
        std::erase_if(managed_, [&](const Json& stored) {
            const auto* s = text_member(stored, "slug");
            return (s == nullptr && slug == nullptr) || (s && slug && *s == *slug);
        });
        managed_.push_back(line);
    }
    managed_changed_ = true;
    index();
}

// Decides whether an install may put its file at this location, then calls `write`. The location
// is free, already holds the same content, or is carried only by the owners in `own`; anything
// else is an error that leaves the existing file alone.
Result<Placed> ProfileFiles::place(std::string_view relative, const Leaving& own,
                                   const std::function<bool()>& holds_ours,
                                   const std::function<Result<void>()>& write) {
    const std::string key = location_key(relative);
    std::error_code ec;
    // The link itself is looked at, so even a dangling link counts as being in the way.
    if (stdfs::exists(stdfs::symlink_status(game_dir_ / key, ec))) {
        // Asked first: when the content is the same, it does not matter who owns or claims the
        // file.
        if (holds_ours()) return Placed::shared;
        if (claimed(key))
            return fail(
                "Could not install " + key +
                ": another install is putting a different file of that name in place (try again once it "
                "has finished)");
        if (!carried(key))
            return fail(
                "Could not install " + key +
                ": a file of that name that the launcher did not install is in the way (remove or rename "
                "it, then try again)");
        if (carried_by_others(key, own)) {
            // Stands when the remaining owner has neither a name nor a slug. The loop passes over
            // owners in `own` and names the first other one.
            std::string owner = "another installed item";
            const auto [first, last] = by_file_.equal_range(key);
            for (auto it = first; it != last; ++it) {
                const Json& o = it->second.content ? content_[it->second.index] : managed_[it->second.index];
                const auto& goes = it->second.content ? own.content : own.managed;
                if (goes && goes(o)) continue;
                const auto* name = text_member(o, "name");
                if (!name) name = text_member(o, "slug");
                if (name) owner = *name;
                break;
            }
            return fail("Could not install " + key + ": " + owner +
                        " has a different file of that name (remove or rename it, then try again)");
        }
        // Only the install's own earlier release carries it: an update writes over it.
    }
    // With an empty `write` only the checks run, and the result is still `Placed::written`.
    if (write) SKERRY_CHECK(write());
    return Placed::written;
}

Result<Released> ProfileFiles::commit() {
    // Remembered because the flag is cleared before the managed record is written, and the
    // rollback must know whether the content record was touched.
    const bool content_now = content_changed_;
    if (content_changed_) SKERRY_CHECK(fs::write_json_atomic(game_dir_ / kContentRecordName, content_));
    content_changed_ = false;
    if (managed_changed_) {
        if (auto written = fs::write_json_atomic(managed_record_path(game_dir_), managed_); !written) {
            // Both records as they were, and nothing deleted.
            if (content_now) (void)fs::write_json_atomic(game_dir_ / kContentRecordName, content_written_);
            return fail(std::move(written.error()));
        }
    }
    managed_changed_ = false;
    content_written_ = content_;
    managed_written_ = managed_;

    // The records no longer name these files; only now do they go.
    Released out = std::exchange(planned_, {});
    // The plan is emptied as it is taken, so a second commit does not repeat it. A file that has
    // vanished meanwhile is passed over without an error, and the returned lists tell what really
    // happened.
    for (const auto& [raw, spare] : std::exchange(doomed_, {})) {
        const std::string key = location_key(raw);
        // An install may have claimed it since it was planned.
        if (spare && keep_for_claim(key)) continue;
        delete_file(raw, out.removed, out.preserved);
    }
    return out;
}

}  // namespace skerryclient_lib::mods
