// The prefetch of a quick-start pack: up to four workers put each pending mod's primary file into
// the profile's mods folder ahead of the sequential installers, reusing a verified copy from any
// profile before downloading. The installing thread alone reports progress.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "base/digest.hpp"
#include "base/file_read.hpp"
#include "base/http.hpp"
#include "base/json.hpp"
#include "base/text.hpp"
#include "config/endpoints.hpp"
#include "minecraft/file_integrity.hpp"
#include "mods/mod_paths.hpp"
#include "mods/modrinth_download.hpp"
#include "mods/profile_files.hpp"
#include "mods/quickstart.hpp"
#include "transfer/body_download.hpp"
#include "transfer/transfer_control.hpp"

namespace skerryclient_lib::mods {

namespace {

// Bytes that must arrive between two progress events of one download, so small network reads do
// not flood the channel.
constexpr std::uint64_t kProgressStep = 262144;
// Upper bound on memory set aside before the first byte arrives, 32 MiB; a larger body still
// downloads and the buffer grows as needed.
constexpr std::size_t kMaxReserve = 33554432;
// A body may run a little past the announced size before the size check speaks; far past, stop.
constexpr std::uint64_t kBodySlack = 16ull << 20;
constexpr std::size_t kMaxWorkers = 4;

// Returns 0 when the size is missing or is not an unsigned number. Callers read 0 as "unknown":
// the body limit falls back to kMaxModFileBytes and the final size comparison is skipped.
std::uint64_t file_size(const Json& file) {
    auto it = file.find("size");
    return it != file.end() ? unsigned_value(*it).value_or(0) : 0;
}

// Prefers SHA-512 and falls back to SHA-1. An empty result means neither is announced, and the
// prefetch then refuses the file.
std::string file_digest(const Json& file) {
    if (const auto* hashes = file.contains("hashes") ? &file["hashes"] : nullptr;
        hashes && hashes->is_object()) {
        if (const auto* sha512 = text_member(*hashes, "sha512")) return *sha512;
        if (const auto* sha1 = text_member(*hashes, "sha1")) return *sha1;
    }
    return {};
}

http::ClientOptions download_options() {
    http::ClientOptions options;
    options.user_agent = std::string(kModrinthUserAgent);
    options.connect_timeout = std::chrono::seconds(20);
    return options;
}

// The body in memory, digested as it arrives when `algorithm` is given (the digest in `hex`), so
// no second pass over it is needed.
Result<std::string> download_body(http::Client& http, const std::string& address, std::uint64_t expected,
                                  const std::string& label, const PrefetchSender& send,
                                  std::optional<digest::Algorithm> algorithm, std::string& hex) {
    // The scheme is checked on the rewritten address, since that is the one actually requested.
    const std::string target = endpoints::rewrite(address);
    if (!target.starts_with("https://") && !target.starts_with("http://"))
        return fail("Modrinth file URL must use HTTP(S)");
    SKERRY_CHECK(transfer_control::checkpoint());
    // With an announced size of 1,000,000 bytes the sink accepts up to 17,777,216, which leaves
    // the exact comparison to the caller. With no announced size only the general mod file limit
    // applies.
    body_download::MemorySink sink(expected != 0 ? expected + kBodySlack : kMaxModFileBytes,
                                   "The answer from " + target + " is too large", algorithm);
    // The announced size comes from the answer's metadata, so it is capped before it decides an
    // allocation.
    sink.reserve(std::min<std::uint64_t>(expected, kMaxReserve));
    std::uint64_t reported = 0;
    SKERRY_CHECK(body_download::fetch(http,
                                      {.url = target,
                                       .expected_size = expected,
                                       .count = true,
                                       .on_progress =
                                           [&](std::uint64_t received, std::uint64_t) {
                                               // For a body arriving in 64 KiB pieces the first
                                               // event goes out at 262144 received bytes, the next
                                               // at 524288, and so on. A body smaller than one step
                                               // sends none.
                                               if (received < reported + kProgressStep) return;
                                               reported = received;
                                               send({QuickStartPrefetchEvent::Kind::DownloadProgress, label, {}});
                                           }},
                                      sink));
    // The output parameter is filled only on success; after an earlier return it keeps whatever
    // the caller passed in.
    hex = sink.hex();
    return sink.take();
}

// Files already held by another profile, verified, save a download.
std::optional<stdfs::path> reusable_copy(const paths::AppPaths& paths, const stdfs::path& dest,
                                         const std::string& file_name, const std::string& digest,
                                         std::uint64_t size) {
    // The error-code overloads turn an unreadable profiles folder into "no copy found", so the
    // caller goes on to download instead of failing.
    std::error_code ec;
    stdfs::directory_iterator it(paths.profiles_dir, ec);
    if (ec) return std::nullopt;
    for (; it != stdfs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        // Only a copy under the same file name is found; the same content stored under another
        // name is downloaded again.
        const stdfs::path candidate = it->path() / "game" / "mods" / file_name;
        // The caller has already dealt with the destination itself, so it is no source for a copy.
        if (candidate == dest) continue;
        std::error_code sec;
        const auto status = stdfs::symlink_status(candidate, sec);
        // A link could point anywhere; only plain files are copied.
        if (sec || !stdfs::is_regular_file(status)) continue;
        // The name alone proves nothing: a candidate counts only when its content matches the
        // digest and size, and the first such one ends the search.
        if (file_integrity::verify_file(candidate, digest, size)) return candidate;
    }
    return std::nullopt;
}

// Two pack mods naming one file would otherwise stage it through the same part file at once; the
// second waits and then finds the first one's file in place.
class DestinationLock {
  public:
    // Blocks until no other holder has the same path, then claims it. Different destinations do
    // not block each other. The lock is not re-entrant: a thread that asks twice for one path
    // would wait for itself forever.
    explicit DestinationLock(stdfs::path dest) : dest_(std::move(dest)) {
        std::unique_lock lock(mutex());
        released().wait(lock, [&] { return !held().contains(dest_); });
        held().insert(dest_);
    }
    // The claim is dropped under the mutex. Everyone is notified because all waiters share one
    // condition variable while waiting for different paths; waking a single one could pick a
    // thread whose path is still held and leave the right one asleep.
    ~DestinationLock() {
        {
            std::lock_guard lock(mutex());
            held().erase(dest_);
        }
        released().notify_all();
    }
    // A copy would erase the same claim a second time, possibly after another thread had taken it.
    DestinationLock(const DestinationLock&) = delete;
    DestinationLock& operator=(const DestinationLock&) = delete;

  private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::condition_variable& released() {
        static std::condition_variable c;
        return c;
    }
    // The claims live in function-local statics, so one set, mutex and condition variable serve
    // every lock in the process. Touch the set only with the mutex held.
    static std::set<stdfs::path>& held() {
        static std::set<stdfs::path> h;
        return h;
    }
    stdfs::path dest_;
};

}  // namespace

// For callers without a connection of their own: the null client makes the worker routine open
// one, and only if it comes to a download.
Result<void> prefetch_quick_start_file(const ModrinthClient& client, const paths::AppPaths& paths,
                                       const stdfs::path& game_dir, const Json& mod,
                                       std::string_view minecraft_version, std::string_view loader,
                                       const PrefetchSender& send) {
    return prefetch_quick_start_file_with(client, paths, game_dir, mod, minecraft_version, loader, send,
                                          nullptr);
}

// Resolves the release, settles the destination, then tries three sources from cheapest to
// dearest: the file already in place, a verified copy from another profile, a download. It sends
// the intermediate events only; Prepared and Failed come from the worker loop, which sees the
// returned result.
Result<void> prefetch_quick_start_file_with(const ModrinthClient& client, const paths::AppPaths& paths,
                                            const stdfs::path& game_dir, const Json& mod,
                                            std::string_view minecraft_version, std::string_view loader,
                                            const PrefetchSender& send, http::Client* http) {
    SKERRY_CHECK(transfer_control::checkpoint());
    const std::string label = quick_start_label(mod);
    send({QuickStartPrefetchEvent::Kind::Resolving, label, {}});
    const std::string slug = quick_start_slug(mod);
    if (slug.empty()) return fail("Quick Start mod is missing a slug");
    SKERRY_TRY(release, resolve_quick_start_release(client, mod, slug, minecraft_version, loader));
    SKERRY_TRY(file, primary_release_file(release));
    const auto* filename = text_member(file, "filename");
    if (!filename) return fail("Modrinth filename is missing");
    // The file name comes from the release data and becomes part of a path, so it must be a single
    // plain component with one spelling before it is joined to the mods folder.
    const auto name = last_plain_component(*filename);
    if (!name || !has_one_spelling(*filename)) return fail("Unsafe Modrinth filename");
    const stdfs::path dest = mods_dir_of(game_dir) / *name;
    const std::uint64_t size = file_size(file);
    const std::string digest = file_digest(file);
    // Without a digest neither an existing file nor another profile's copy could be verified, so
    // this ends the prefetch before anything is touched.
    if (digest.empty()) return fail("Modrinth file checksum is missing");
    // Taken before the check for an existing file and held until return. Taken later, two workers
    // with one destination could both find it absent and both write it.
    const DestinationLock hold(dest);
    if (!text::is_valid_utf8(*name)) return fail("Invalid mod destination");
    // Put in place by the keeper's rule, like every installer's jar; the main pass records it.
    const JarPlacing placing{.own = Leaving{.content = nullptr, .managed = [slug](const Json& line) {
                                                return line.is_object() && of_project(line, slug);
                                            }}};
    {
        // The inner scope ends `files` before the slower copying or downloading begins.
        auto files = ProfileFiles::open(game_dir);
        SKERRY_TRY(decided, files.place("mods/" + *name, placing.own,
                                        [&] { return file_integrity::verify_file(dest, digest, size); }));
        // The right file is already there, so no bytes move. The worker loop still sends Prepared
        // afterwards, which is what counts the mod as done.
        if (decided == Placed::shared) {
            send({QuickStartPrefetchEvent::Kind::Reused, label, {}});
            return {};
        }
    }
    std::error_code ec;
    if (!create_folder(mods_dir_of(game_dir), ec))
        return fail("Could not create mods folder " + mods_dir_of(game_dir).string(), Error::os(ec));
    if (auto candidate = reusable_copy(paths, dest, *name, digest, size)) {
        // The copy is read once and the bytes in memory are checked again, because the other
        // profile's file may have changed since reusable_copy looked at it. What gets written is
        // exactly what was checked.
        auto bytes = read_whole_file(*candidate);
        if (!bytes) return fail("Could not reuse " + candidate->string(), std::move(bytes.error()));
        SKERRY_CHECK(verify_modrinth_checksum(file, *bytes, candidate->string()));
        SKERRY_CHECK(place_mod_file(dest, *bytes, digest, size, placing));
        send({QuickStartPrefetchEvent::Kind::Reused, label, {}});
        return {};
    }
    const auto* url = text_member(file, "url");
    if (!url) return fail("Modrinth file URL is missing");
    send({QuickStartPrefetchEvent::Kind::Downloading, label, {}});
    // Declared outside the `if` so that the client outlives the download that uses the pointer to
    // it. A client passed in by a worker is used as it is.
    std::optional<http::Client> own;
    if (!http) http = &own.emplace(download_options());
    // With a known algorithm the digest is computed while the body arrives and only compared
    // below; without one, the finished body goes through the separate checksum check.
    const auto algorithm = modrinth_checksum_algorithm(file);
    std::string hex;
    SKERRY_TRY(bytes, download_body(*http, *url, size, label, send, algorithm, hex));
    SKERRY_CHECK(algorithm ? verify_modrinth_digest(file, hex, slug) : verify_modrinth_checksum(file, bytes, slug));
    // The sink lets a body run past the announced size and a body may also be short, so equality
    // is settled here, before anything is placed in the mods folder.
    if (size != 0 && size != bytes.size()) {
        const auto* stored = text_member(mod, "slug");
        return fail("Modrinth download size mismatch for " + (stored ? *stored : slug));
    }
    SKERRY_CHECK(place_mod_file(dest, bytes, digest, size, placing));
    return {};
}

namespace {

// Unbounded queue from the workers to the installing thread; closed when the last sender ends.
struct Channel {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<QuickStartPrefetchEvent> queue;
    // Number of workers that may still send. It has to be set before the first worker starts,
    // since zero together with an empty queue means closed.
    std::size_t senders = 0;

    void send(QuickStartPrefetchEvent event) {
        {
            std::lock_guard guard(mutex);
            queue.push_back(std::move(event));
        }
        ready.notify_one();
    }
    // Each counted sender must call this exactly once, including one whose thread never started;
    // otherwise receive() waits forever. One notification is enough because a single thread
    // receives.
    void drop_sender() {
        {
            std::lock_guard guard(mutex);
            --senders;
        }
        ready.notify_one();
    }
    // Does not wait: an empty result means only that nothing is queued now, not that the channel
    // is closed.
    std::optional<QuickStartPrefetchEvent> try_receive() {
        std::lock_guard guard(mutex);
        if (queue.empty()) return std::nullopt;
        auto event = std::move(queue.front());
        queue.pop_front();
        return event;
    }
    // Waits for an event or for the last sender to leave. The queue is looked at again after the
    // wait, so events sent before closing are still delivered; an empty result means closed and
    // drained.
    std::optional<QuickStartPrefetchEvent> receive() {
        std::unique_lock lock(mutex);
        ready.wait(lock, [&] { return !queue.empty() || senders == 0; });
        if (queue.empty()) return std::nullopt;
        auto event = std::move(queue.front());
        queue.pop_front();
        return event;
    }
};

std::int64_t nearest(double x) {
    return static_cast<std::int64_t>(std::llround(x));
}

}  // namespace

void run_quick_start_prefetch(const ModrinthClient& client, const paths::AppPaths& paths,
                              const stdfs::path& game_dir, std::string_view minecraft_version,
                              std::string_view loader, const std::vector<Json>& pending_in,
                              const QuickStartProgress& progress) {
    // The workers share one read-only copy of the list, and the two texts below are copied too, so
    // no worker depends on the caller's views.
    const auto pending = std::make_shared<const std::vector<Json>>(pending_in);
    const std::size_t n = pending->size();
    if (n == 0) return;
    // The next index to hand out, shared by the workers.
    auto next = std::make_shared<std::atomic<std::size_t>>(0);
    auto channel = std::make_shared<Channel>();
    const std::string version(minecraft_version);
    const std::string loader_text(loader);

    // The workers' release look-ups go out together at once instead of each costing a round trip
    // before its download; each worker still makes its own look-up and meets its own errors.
    std::vector<std::string> lookups;
    for (const Json& mod : *pending) {
        const std::string slug = quick_start_slug(mod);
        // A mod without a slug gets no look-up here; its worker reports the failure.
        if (slug.empty()) continue;
        if (auto path = quick_start_release_path(mod, slug, version, loader_text))
            lookups.push_back(std::move(*path));
    }
    const ModrinthClient ahead = client.looking_ahead(lookups);

    std::vector<std::thread> workers;
    // Two pending mods start two workers, ten start four.
    const std::size_t wanted = std::min(n, kMaxWorkers);
    // Set in full before any thread exists, so it needs no lock, and a fast first worker cannot
    // bring it to zero while others are still being started.
    channel->senders = wanted;
    for (std::size_t w = 0; w < wanted; ++w) {
        auto body = [client = ahead, paths = paths.clone(), game_dir, version, loader_text, pending, next,
                     channel] {
            const PrefetchSender send = [&channel](QuickStartPrefetchEvent e) {
                channel->send(std::move(e));
            };
            try {
                // One client per worker serves all of its mods. It is created inside the `try` so
                // that a throw here still reaches drop_sender below.
                http::Client http(download_options());
                for (;;) {
                    // fetch_add gives each index to one worker only. With three mods the indexes
                    // 0, 1 and 2 are worked on, and a worker that draws 3 or more stops.
                    const std::size_t index = next->fetch_add(1);
                    if (index >= pending->size()) break;
                    const Json& mod = (*pending)[index];
                    const std::string label = quick_start_label(mod);
                    // A failure concerns this mod alone: it becomes a Failed event and the loop
                    // draws the next index.
                    auto done = prefetch_quick_start_file_with(client, paths, game_dir, mod, version,
                                                               loader_text, send, &http);
                    if (done)
                        send({QuickStartPrefetchEvent::Kind::Prepared, label, {}});
                    else
                        send({QuickStartPrefetchEvent::Kind::Failed, label, done.error().message()});
                }
            } catch (...) {
                // A worker that ends abnormally leaves its mod to the main pass; the others go on.
            }
            // Placed after the `catch` so that normal and abnormal endings both close this sender.
            channel->drop_sender();
        };
        try {
            // The worker's checkpoints belong to the quick start that started it.
            workers.emplace_back(transfer_control::carried(std::move(body)));
        } catch (const std::system_error&) {
            // No thread: the running workers take every remaining mod; with none, the main pass
            // installs them all.
            channel->drop_sender();
        }
    }

    // Counts mods that ended as Prepared or Failed. Only the installing thread touches it, inside
    // report, so it needs no lock.
    std::size_t done = 0;
    std::int64_t shown = 8;
    const std::string bullet = " \u2022 ";
    const std::string of_n = "/" + std::to_string(n) + " files";
    const auto report = [&](const QuickStartPrefetchEvent& event) {
        const auto total = transfer_control::TOTAL_BYTES.load();
        const auto downloaded = transfer_control::DOWNLOADED_BYTES.load();
        // A total of zero, as before any download is counted, must not be divided by.
        const double bytes = total == 0 ? 0.0 : static_cast<double>(downloaded) / static_cast<double>(total);
        const double items = static_cast<double>(done) / static_cast<double>(n);
        const double fraction = std::min(1.0, std::max(bytes, items));
        // The prefetch owns the range from 8 to 50 of the progress bar. With one of four mods done
        // and no bytes counted the fraction is 0.25, 42 times that is 10.5, rounded to 11, and 19
        // is shown. The outer max keeps the bar from moving back when a growing total lowers the
        // byte ratio.
        shown = std::max(shown, std::min<std::int64_t>(50, 8 + nearest(42.0 * fraction)));
        // Unfinished mods show the place after those already done: with none of four done it reads
        // "1/4 files", whichever mod the event is about.
        const std::string position = std::to_string(done + 1);
        std::string text;
        using Kind = QuickStartPrefetchEvent::Kind;
        switch (event.kind) {
            case Kind::Resolving:
                text = "Resolving " + event.label + bullet + position + of_n;
                break;
            case Kind::Downloading:
            case Kind::DownloadProgress:
                text = "Downloading " + event.label + bullet + position + of_n;
                break;
            case Kind::Reused:
                text = "Reusing cached " + event.label + bullet + position + of_n;
                break;
            case Kind::Prepared:
                ++done;
                text = "Prepared " + event.label + bullet + std::to_string(done) + of_n;
                break;
            case Kind::Failed:
                std::fprintf(stderr,
                             "[SkerryClient] Quick Start prefetch deferred %s to normal installer: %s\n",
                             event.label.c_str(), event.error.c_str());
                // A failed mod counts as done too, because the prefetch will not try it again.
                ++done;
                text = "Continuing " + event.label + " install" + bullet + std::to_string(done) + of_n;
                break;
        }
        if (progress) progress(text, static_cast<std::uint8_t>(shown));
    };

    // The installing thread sends the look-ahead and meanwhile keeps reporting what the workers say.
    if (!workers.empty()) {
        // An exception here must not leave the function: the workers are still joinable, and
        // destroying a joinable thread ends the process.
        try {
            ahead.send_ahead([&] {
                while (auto event = channel->try_receive()) report(*event);
            });
        } catch (...) {
            // The waiting look-ups were released; each worker then asks for its own.
        }
    }
    while (auto event = channel->receive()) report(*event);
    // The channel closes only after every worker has made its last call on it, so these joins wait
    // just for the threads to finish.
    for (auto& worker : workers) worker.join();
}

}  // namespace skerryclient_lib::mods
