#include "content/leftovers.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <limits>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/file_write.hpp"
#include "base/text.hpp"
#include "content/pending_import.hpp"
#include "content/record.hpp"
#include "core/partial_downloads.hpp"
#include "mods/profile_files.hpp"
#include "transfer/part_file.hpp"

namespace skerryclient_lib::content {

namespace {

constexpr std::string_view kStagingPrefix = ".skerryclient-staging-";
constexpr std::string_view kPartSuffix = ".skerryclient.part";
constexpr std::string_view kPreviousSuffix = ".skerryclient.previous";

using FileId = std::pair<dev_t, ino_t>;

// The staging folders this process has open, by identity rather than spelling of the path.
std::mutex& open_folders_mutex() {
    static std::mutex m;
    return m;
}
std::multiset<FileId>& open_folders() {
    static std::multiset<FileId> folders;
    return folders;
}

std::optional<FileId> identity(const stdfs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

std::optional<long long> boot_time_seconds() {
    std::ifstream in("/proc/stat");
    std::string key;
    long long value = 0;
    while (in >> key) {
        if (key == "btime" && (in >> value)) return value;
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return std::nullopt;
}

// When the process started, in seconds since the epoch.
std::optional<long long> process_start_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), {});
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    // The fields after the name start with the state (field 3); the start time is field 22.
    for (int i = 3; i < 22; ++i)
        if (!(fields >> field)) return std::nullopt;
    unsigned long long ticks = 0;
    if (!(fields >> ticks)) return std::nullopt;
    const auto boot = boot_time_seconds();
    const long per_second = ::sysconf(_SC_CLK_TCK);
    if (!boot || per_second <= 0) return std::nullopt;
    return *boot + static_cast<long long>(ticks / static_cast<unsigned long long>(per_second));
}

bool staging_folder_in_use(pid_t pid, const stdfs::path& dir) {
    if (pid == ::getpid()) {
        const auto id = identity(dir);
        const std::lock_guard lock(open_folders_mutex());
        return id && open_folders().contains(*id);
    }
    if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
    // The id may have passed to another process since: one that started after the folder last
    // changed did not make it. Boot time and start ticks are whole seconds, hence the slack.
    const auto started = process_start_seconds(pid);
    struct stat st {};
    if (!started || ::lstat(dir.c_str(), &st) != 0) return true;
    return *started <= static_cast<long long>(st.st_mtime) + 2;
}

std::size_t remove_tree(const stdfs::path& dir) {
    std::size_t files = 0;
    std::error_code ec;
    std::error_code query;
    for (stdfs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_symlink(query) || !it->is_directory(query)) ++files;
    stdfs::remove_all(dir, ec);
    return ec ? 0 : files;
}

bool exists_here(const stdfs::path& path) {
    std::error_code ec;
    return stdfs::exists(stdfs::symlink_status(path, ec));
}

std::optional<std::string> stem_before(const std::string& name, std::string_view suffix) {
    if (name.size() <= suffix.size() || !name.ends_with(suffix)) return std::nullopt;
    return name.substr(0, name.size() - suffix.size());
}

// A copy a killed replacement moved aside: deleted when the new file stands, else put back.
std::size_t settle_moved_aside(const stdfs::path& previous, const stdfs::path& target) {
    std::error_code ec;
    if (!stdfs::is_regular_file(stdfs::symlink_status(previous, ec))) return 0;
    if (exists_here(target)) return stdfs::remove(previous, ec) ? 1 : 0;
    stdfs::rename(previous, target, ec);
    return 0;
}

// Part files and moved-aside files of one of the single-file content kinds' folders.
struct FolderLeftovers {
    stdfs::path folder;
    std::vector<stdfs::path> parts;
    std::vector<stdfs::path> previous;
};

FolderLeftovers list_content_folder(const stdfs::path& folder) {
    FolderLeftovers found{folder, {}, {}};
    std::error_code ec;
    std::error_code query;
    for (stdfs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_symlink(query) || !it->is_regular_file(query)) continue;
        const std::string name = it->path().filename().native();
        if (stem_before(name, kPartSuffix)) found.parts.push_back(it->path());
        if (stem_before(name, kPreviousSuffix)) found.previous.push_back(it->path());
    }
    return found;
}

std::size_t settle_content_folder(const FolderLeftovers& found, const std::set<stdfs::path>& held) {
    std::size_t removed = 0;
    // Moved-aside files first: whether their replacement is still being written shows in its part file.
    for (const auto& path : found.previous) {
        if (held.contains(path.lexically_normal())) continue;
        const std::string stem = *stem_before(path.filename().native(), kPreviousSuffix);
        if (part_file::held(found.folder / (stem + std::string(kPartSuffix)))) continue;
        removed += settle_moved_aside(path, found.folder / stem);
    }
    for (const auto& path : found.parts)
        if (part_file::remove_unheld(path)) ++removed;
    return removed;
}

std::vector<stdfs::path> profile_game_dirs(const paths::AppPaths& paths) {
    std::vector<stdfs::path> out;
    std::error_code ec;
    std::error_code query;
    for (stdfs::directory_iterator it(paths.profiles_dir, ec), end; !ec && it != end; it.increment(ec))
        if (!it->is_symlink(query) && it->is_directory(query)) out.push_back(it->path() / "game");
    return out;
}

bool import_open(const stdfs::path& game_dir, const std::string& owner) {
    const auto pid = staging_folder_pid(owner);
    if (!pid) return false;
    const stdfs::path dir = game_dir / owner;
    std::error_code ec;
    if (!stdfs::is_directory(stdfs::symlink_status(dir, ec))) return false;
    return staging_folder_in_use(*pid, dir);
}

}  // namespace

Result<std::unique_ptr<StagingFolder>> StagingFolder::create(const stdfs::path& parent) {
    static std::atomic<unsigned> counter{0};
    std::error_code ec;
    stdfs::create_directories(parent, ec);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const stdfs::path dir = parent / (std::string(kStagingPrefix) + std::to_string(::getpid()) + "-" +
                                          std::to_string(++counter));
        // Registered under the lock, so that a sweep never sees the new folder unowned.
        const std::lock_guard lock(open_folders_mutex());
        if (::mkdir(dir.c_str(), 0755) != 0) {
            if (errno == EEXIST) continue;  // a leftover of an earlier process with this id
            return fail(Error::os(errno).context("Could not stage " + text::from_utf8_lossy(dir.native())));
        }
        const auto id = identity(dir);
        if (!id)
            return fail(Error::os(errno).context("Could not stage " + text::from_utf8_lossy(dir.native())));
        open_folders().insert(*id);
        return std::unique_ptr<StagingFolder>(new StagingFolder(dir));
    }
    return fail(Error::os(EEXIST).context("Could not stage " + text::from_utf8_lossy(parent.native())));
}

StagingFolder::~StagingFolder() {
    const auto id = identity(dir_);
    std::error_code ec;
    stdfs::remove_all(dir_, ec);
    if (!id) return;
    const std::lock_guard lock(open_folders_mutex());
    if (auto it = open_folders().find(*id); it != open_folders().end()) open_folders().erase(it);
}

stdfs::path StagingFolder::next() {
    return dir_ / std::to_string(++n_);
}

stdfs::path previous_of(const stdfs::path& target) {
    return target.parent_path() / (target.filename().native() + std::string(kPreviousSuffix));
}

std::optional<pid_t> staging_folder_pid(std::string_view name) {
    if (!name.starts_with(kStagingPrefix)) return std::nullopt;
    name.remove_prefix(kStagingPrefix.size());
    const auto dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == name.size()) return std::nullopt;
    pid_t pid = 0;
    unsigned n = 0;
    const auto pid_text = name.substr(0, dash);
    const auto n_text = name.substr(dash + 1);
    auto [pid_end, pid_error] = std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
    auto [n_end, n_error] = std::from_chars(n_text.data(), n_text.data() + n_text.size(), n);
    if (pid_error != std::errc() || pid_end != pid_text.data() + pid_text.size() || n_error != std::errc() ||
        n_end != n_text.data() + n_text.size() || pid <= 0)
        return std::nullopt;
    return pid;
}

std::size_t remove_stale_leftovers(const stdfs::path& game_dir) {
    std::size_t removed = 0;
    std::vector<stdfs::path> content_folders{game_dir / "resourcepacks", game_dir / "shaderpacks"};
    std::error_code ec;
    std::error_code query;
    for (stdfs::directory_iterator it(game_dir, ec), end; !ec && it != end; it.increment(ec)) {
        const auto pid = staging_folder_pid(it->path().filename().native());
        if (!pid || it->is_symlink(query) || !it->is_directory(query)) continue;
        if (!staging_folder_in_use(*pid, it->path())) removed += remove_tree(it->path());
    }
    for (stdfs::directory_iterator it(game_dir / "saves", ec), end; !ec && it != end; it.increment(ec))
        if (!it->is_symlink(query) && it->is_directory(query))
            content_folders.push_back(it->path() / "datapacks");

    // An import lists its files under this lock before it moves anything aside, and the folders are
    // read before the list: every moved-aside copy seen here is on it when its import is open.
    auto lock = lock_records(game_dir);
    std::vector<FolderLeftovers> found;
    for (const auto& folder : content_folders)
        if (!stdfs::is_symlink(folder, query)) found.push_back(list_content_folder(folder));
    // What any open import moved aside is held, whichever other list (a stale one of another pack,
    // or of the same pack under another spelling) names it too.
    std::set<stdfs::path> held;
    std::vector<stdfs::path> closed;  // targets of the lists no import works on any more
    for (const auto& pending : pending_imports(game_dir)) {
        const bool open = import_open(game_dir, pending.owner);
        for (const auto& file : pending.files) {
            auto target = safe_join(game_dir, file);
            if (!target) continue;
            const stdfs::path normal = target->lexically_normal();
            if (open) {
                held.insert(previous_of(normal));
            } else {
                closed.push_back(normal);
            }
        }
    }
    for (const auto& target : closed)
        if (!held.contains(previous_of(target))) removed += settle_moved_aside(previous_of(target), target);
    for (const auto& folder : found) removed += settle_content_folder(folder, held);
    return removed;
}

std::size_t remove_stale_leftovers(const paths::AppPaths& paths) {
    std::size_t removed = 0;
    for (const auto& game : profile_game_dirs(paths)) removed += remove_stale_leftovers(game);
    return removed;
}

std::size_t remove_partial_files(const stdfs::path& game_dir) {
    // A game folder linked from elsewhere is not walked, as no link is on the way down.
    std::error_code link;
    if (stdfs::is_symlink(game_dir, link)) return 0;
    // Records change, and files move in, only under this lock: what a record names is seen named.
    const auto files = mods::ProfileFiles::open(game_dir);
    std::size_t removed = 0;
    std::vector<stdfs::path> pending{game_dir};
    while (!pending.empty()) {
        const stdfs::path dir = std::move(pending.back());
        pending.pop_back();
        std::error_code ec;
        std::error_code query;
        for (stdfs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const auto status = it->symlink_status(query);
            if (query) continue;
            const std::string name = it->path().filename().native();
            if (stdfs::is_directory(status)) {
                const bool top = dir == game_dir;
                if (!(top && (name == "saves" || staging_folder_pid(name)))) pending.push_back(it->path());
                continue;
            }
            if (!stdfs::is_regular_file(status)) continue;
            const std::string shown = text::from_utf8_lossy(name);
            if (!shown.ends_with(".part") && !shown.ends_with(".tmp")) continue;
            if (files.carried(it->path().lexically_relative(game_dir).generic_string())) continue;
            if (stem_before(name, kPartSuffix)) {
                if (part_file::remove_unheld(it->path())) ++removed;
            } else if (stdfs::remove(it->path(), query) && !query) {
                ++removed;
            }
        }
    }
    return removed;
}

std::size_t clear_partial_downloads(const paths::AppPaths& paths) {
    const auto games = profile_game_dirs(paths);
    std::size_t removed = commands::remove_partial_downloads(paths, games);
    for (const auto& game : games) removed += remove_stale_leftovers(game) + remove_partial_files(game);
    return removed;
}

}  // namespace skerryclient_lib::content
