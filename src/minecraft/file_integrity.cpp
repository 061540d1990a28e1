/*
 * Decides whether a file matches an expected digest and size, hashing it only when nothing cheaper
 * settles the question. Checks run from cheap to costly: file type and size, then a remembered
 * stamp of size, modification time and digest, then the contents. Stamps sit in one process-wide
 * store keyed by normalised path; a matching hash adds one, and they can be merged from a stamp
 * file and written back to it. Lookups share the store's lock, while changes and saves take it
 * alone.
 */
#include "minecraft/file_integrity.hpp"

#include <sys/stat.h>

#include <fstream>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <unordered_map>

#include "base/digest.hpp"
#include "base/file_read.hpp"
#include "base/text.hpp"
#include "base/json.hpp"
#include "minecraft/strict_json.hpp"

namespace skerryclient_lib::file_integrity {

namespace {

// Lookups by string_view, so that a path already in key form needs no copy.
struct KeyHash {
    using is_transparent = void;
    // Stored strings convert to views here, so a key and a view of the same text hash alike, as
    // lookup without a copy requires.
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};

struct Store {
    // Lookups share the lock: a warm check of thousands of files is all lookups, from many threads.
    std::shared_mutex mutex;
    std::unordered_map<std::string, Stamp, KeyHash, std::equal_to<>> stamps;
    // Keeps a stamp file from being read twice, since a second load would put old stamps over
    // newer ones.
    std::set<std::string> loaded_files;
    // Bumped by every change, so that saving an unchanged store again can be skipped.
    std::uint64_t generation{0};
    // For each stamp file, the generation it was last written at.
    std::unordered_map<std::string, std::uint64_t> saved_generation;
};

Store& store() {
    static Store* s = new Store();  // lives for the whole run; never destroyed under late users
    return *s;
}

// One key for one path however its separators were written ("a//b/" and "a/b").
std::string key_of(const stdfs::path& path) {
    const std::string& raw = path.native();
    std::string key;
    key.reserve(raw.size());
    for (char c : raw) {
        if (c == '/' && !key.empty() && key.back() == '/') continue;
        key.push_back(c);
    }
    // The length test keeps the root "/" from becoming an empty key. Only separators are
    // normalised: "." components and symbolic links stay as they are.
    if (key.size() > 1 && key.back() == '/') key.pop_back();
    return key;
}

// Whether key_of would return the path unchanged.
bool is_key_form(std::string_view raw) {
    // Has to agree with key_of: a path wrongly accepted here would be looked up under a key that
    // is never stored.
    if (raw.size() > 1 && raw.back() == '/') return false;
    return raw.find("//") == std::string_view::npos;
}

// Touches ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

using minecraft::strict_json::Node;

std::optional<std::uint64_t> as_u64(const Node& n) {
    if (n.kind != Node::Kind::Unsigned) return std::nullopt;
    return n.unsigned_value;
}

std::optional<Stamp> read_stamp(const Node& n) {
    std::optional<std::uint64_t> size, modified;
    std::optional<std::string> digest;
    // Two spellings are read: [10,20,"ab"] gives the same stamp as
    // {"size":10,"modified":20,"digest":"ab"}. The object form is the one that gets written.
    if (n.kind == Node::Kind::Array) {
        if (n.items.size() != 3 || n.items[2].kind != Node::Kind::String) return std::nullopt;
        size = as_u64(n.items[0]);
        modified = as_u64(n.items[1]);
        digest = n.items[2].text;
    } else if (n.kind == Node::Kind::Object) {
        // A repeated field refuses the stamp, while unknown keys are ignored.
        for (const auto& [key, value] : n.members) {
            if (key == "size") {
                if (size) return std::nullopt;
                if (!(size = as_u64(value))) return std::nullopt;
            } else if (key == "modified") {
                if (modified) return std::nullopt;
                if (!(modified = as_u64(value))) return std::nullopt;
            } else if (key == "digest") {
                if (digest || value.kind != Node::Kind::String) return std::nullopt;
                digest = value.text;
            }
        }
    }
    if (!size || !modified || !digest) return std::nullopt;
    return Stamp{*size, *modified, std::move(*digest)};
}

std::optional<std::string> read_whole(const stdfs::path& path) {
    auto text = read_whole_file(path);
    if (!text) return std::nullopt;
    return std::move(*text);
}

// 5 seconds and 7 nanoseconds become 5000000007. A time before the epoch becomes 0, which callers
// treat as no usable time, so such a file is hashed rather than matched to a stamp.
std::uint64_t mtime_ns(const struct stat& st) {
    if (st.st_mtim.tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1'000'000'000ull +
           static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
}

// Fills `st` for the non-empty regular file at `path`, when its size is the expected one (0: any).
bool file_of_size(const std::string& path, std::uint64_t expected_size, struct stat& st) {
    if (::stat(path.c_str(), &st) != 0) return false;
    // An empty file fails even when any size is accepted. As stat follows symbolic links, a link
    // to a regular file passes.
    if (!S_ISREG(st.st_mode) || st.st_size <= 0) return false;
    return expected_size == 0 || expected_size == static_cast<std::uint64_t>(st.st_size);
}

// Whether a stamp vouches for the file as it stands (same size and time) with the expected digest.
// Paths already in key form are looked up without a copy.
bool stamp_vouches(const std::string& path, std::uint64_t size, std::uint64_t modified,
                   std::string_view expected_digest) {
    const bool key_form = is_key_form(path);
    // Declared outside the branch because `key` may point into it until the lookup is done.
    std::string normalised;
    if (!key_form) normalised = key_of(path);
    const std::string_view key = key_form ? std::string_view(path) : std::string_view(normalised);
    Store& s = store();
    std::shared_lock lock(s.mutex);
    auto it = s.stamps.find(key);
    return it != s.stamps.end() && it->second.size == size && it->second.modified == modified &&
           text::ascii_equals_ignoring_case(it->second.digest, expected_digest);
}

// The digest's length in hex digits selects the algorithm, so callers pass no separate type.
std::optional<digest::Algorithm> algorithm_for(std::size_t digest_length) {
    switch (digest_length) {
        case 40: return digest::Algorithm::sha1;
        case 64: return digest::Algorithm::sha256;
        case 128: return digest::Algorithm::sha512;
        default: return std::nullopt;
    }
}

}  // namespace

void load_stamps(const stdfs::path& stamp_file) {
    Store& s = store();
    std::unique_lock lock(s.mutex);
    // The file is marked before it is read, so one that is missing or malformed is not tried again
    // in this run.
    if (!s.loaded_files.insert(key_of(stamp_file)).second) return;
    auto text = read_whole(stamp_file);
    if (!text) return;
    auto root = minecraft::strict_json::parse(*text);
    if (!root || root->kind != Node::Kind::Object) return;
    // Stamps are gathered here first and merged only once all of them have parsed, so a bad file
    // leaves the store as it was.
    std::vector<std::pair<std::string, Stamp>> parsed;
    parsed.reserve(root->members.size());
    for (const auto& [path, value] : root->members) {
        auto stamp = read_stamp(value);
        if (!stamp) return;  // one bad stamp spoils the file
        parsed.emplace_back(key_of(path), std::move(*stamp));
    }
    // A loaded stamp replaces one in memory for the same path. If two spellings in the file reduce
    // to one key, the later one wins.
    for (auto& [path, stamp] : parsed) s.stamps.insert_or_assign(std::move(path), std::move(stamp));
    ++s.generation;
}

void save(const stdfs::path& stamp_file) {
    Store& s = store();
    std::unique_lock lock(s.mutex);
    const std::string file_key = key_of(stamp_file);
    std::error_code ec;
    // The existence test makes a deleted stamp file be written again although the store has not
    // changed.
    if (auto it = s.saved_generation.find(file_key);
        it != s.saved_generation.end() && it->second == s.generation && stdfs::exists(stamp_file, ec))
        return;  // the file already holds exactly this store

    std::string text = "{";
    try {
        for (const auto& [path, stamp] : s.stamps) {
            // A length of 1 means only the opening brace is there, so the first entry gets no
            // comma.
            if (text.size() > 1) text += ',';
            // Throws on a path that is not UTF-8: nothing is written then.
            text += Json(path).dump(-1, ' ', false, Json::error_handler_t::strict);
            text += ":{\"size\":" + std::to_string(stamp.size) + ",\"modified\":" + std::to_string(stamp.modified) +
                    ",\"digest\":" + Json(stamp.digest).dump(-1, ' ', false, Json::error_handler_t::strict) + "}";
        }
    } catch (const Json::exception&) {
        return;
    }
    text += '}';
    stdfs::create_directories(stamp_file.parent_path(), ec);
    // The temporary file lies in the same folder, so the rename replaces the old stamps in one
    // step and a reader never sees half a file.
    stdfs::path tmp = stamp_file;
    tmp.replace_extension("tmp");
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closed by hand because buffered data may fail to reach the disk only at this point; the
        // test after it then keeps the old stamp file in place.
        out.close();
        if (!out) return;
    }
    stdfs::rename(tmp, stamp_file, ec);
    // A failed rename leaves the generation unrecorded, so the next save tries again.
    if (!ec) s.saved_generation[file_key] = s.generation;
}

// Never opens the file, so false with a digest given can mean merely that no stamp vouches for it,
// not that its contents are wrong.
bool verified_without_reading(const stdfs::path& path, std::string_view expected_digest,
                              std::uint64_t expected_size) {
    const std::string& native = path.native();
    struct stat st {};
    if (!file_of_size(native, expected_size, st)) return false;
    if (expected_digest.empty()) return true;
    const std::uint64_t modified = mtime_ns(st);
    return modified != 0 &&
           stamp_vouches(native, static_cast<std::uint64_t>(st.st_size), modified, expected_digest);
}

bool verify_file(const stdfs::path& path, std::string_view expected_digest, std::uint64_t expected_size) {
    return verify_file_native(path.native(), expected_digest, expected_size);
}

bool verify_file_native(const std::string& path, std::string_view expected_digest, std::uint64_t expected_size) {
    struct stat st {};
    if (!file_of_size(path, expected_size, st)) return false;
    if (expected_digest.empty()) return true;

    // Size and time were taken before the contents are read. If either changes during hashing, the
    // stamp stored below no longer fits the file, and the next check hashes it again.
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const std::uint64_t modified = mtime_ns(st);
    // The warm path: one stat and one lookup, no allocation.
    if (modified != 0 && stamp_vouches(path, size, modified, expected_digest)) return true;
    const std::string wanted = lower(expected_digest);
    auto algorithm = algorithm_for(wanted.size());
    // A digest of unknown length cannot be checked, so the file counts as not verified.
    if (!algorithm) return false;
    auto actual = digest::hex_of_file(*algorithm, stdfs::path(path));
    if (!actual || *actual != wanted) return false;
    Store& s = store();
    std::unique_lock lock(s.mutex);
    // Replaces a stale stamp for the same path, and uses the same key form as the lookup, without
    // which the stamp would not be found.
    s.stamps.insert_or_assign(is_key_form(path) ? path : key_of(path), Stamp{size, modified, wanted});
    ++s.generation;
    return true;
}

// Returns a copy, since another thread may change the entry once the lock is released. The stamp
// is given as remembered, without comparing it to the file.
std::optional<Stamp> stamp_for(const stdfs::path& path) {
    Store& s = store();
    std::shared_lock lock(s.mutex);
    auto it = s.stamps.find(key_of(path));
    if (it == s.stamps.end()) return std::nullopt;
    return it->second;
}

}  // namespace skerryclient_lib::file_integrity
