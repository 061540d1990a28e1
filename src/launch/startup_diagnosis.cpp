/*
 * Turns the end of a game log into a one-line reason for a failed start. The last bytes are read,
 * made valid UTF-8, split into lines and scanned from the bottom up for a known failure phrase and
 * for a "caused by:" line. The two are squeezed to short text and joined with " | ". An unreadable
 * log and one with no known phrase both give nullopt, so a caller cannot tell them apart.
 */
#include "launch/startup_diagnosis.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/text.hpp"

namespace skerryclient_lib::launch {

namespace {

// Entries must be lower case: they are searched for in lines already lowered, so a capital letter
// here would never match.
constexpr std::string_view failure_patterns[] = {
    "mixin apply failed",
    "mixintransformererror",
    "invalidinjectionexception",
    "injectionerror",
    "critical injection failure",
    "noclassdeffounderror",
    "classnotfoundexception",
    "nosuchmethoderror",
    "nosuchfielderror",
    "abstractmethoderror",
    "verifyerror",
    "could not execute entrypoint stage",
    "mod resolution encountered an incompatible mod set",
    "incompatible mod set",
    "exception in thread \"main\"",
};

bool names_failure(const std::string& lower) {
    for (auto p : failure_patterns)
        if (lower.find(p) != std::string::npos) return true;
    return false;
}

}  // namespace

std::string compact_text(std::string_view input) {
    std::string out;
    bool space = false;
    std::size_t pos = 0;
    while (auto cp = text::next_code_point(input, pos)) {
        if (text::is_unicode_whitespace(*cp)) {
            space = true;
            continue;
        }
        // The space is written only when another character follows, which drops leading and
        // trailing white space: "  a \t b " becomes "a b".
        if (space && !out.empty()) out.push_back(' ');
        space = false;
        text::append_utf8(out, *cp);
    }
    if (text::count_chars(out) > 360) return std::string(text::truncate_chars(out, 360)) + "...";
    return out;
}

std::optional<std::string> read_tail(const std::filesystem::path& path, std::size_t max) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    auto size = static_cast<std::size_t>(st.st_size);
    // A file of 3,000,000 bytes with a max of 2,097,152 is read from offset 902,848; a file no
    // larger than max is read from its beginning.
    off_t start = size > max ? static_cast<off_t>(size - max) : 0;
    std::string out;
    char buf[65536];
    // Runs to max bytes or end of file, not to the measured size, so text appended to a short log
    // meanwhile is included.
    while (out.size() < max) {
        ssize_t n =
            ::pread(fd, buf, std::min(sizeof buf, max - out.size()), start + static_cast<off_t>(out.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

std::optional<std::string> diagnose_startup_log(const std::filesystem::path& log) {
    auto tail = read_tail(log, log_tail_bytes);
    if (!tail) return std::nullopt;
    auto text = text::from_utf8_lossy(*tail);
    // These views, like headline and cause below, point into `text`, which must stay alive and
    // unchanged while they are used.
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        auto nl = text.find('\n', start);
        lines.push_back(std::string_view(text).substr(start, nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    std::optional<std::string_view> headline, cause;
    // Going backwards, the first hit of each kind is the last one in the log. One line can be
    // both, such as "Caused by: java.lang.NoClassDefFoundError", and the comparison below then
    // keeps it from being printed twice.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        auto lower = text::ascii_lower(*it);
        if (!headline && names_failure(lower)) headline = *it;
        if (!cause && lower.find("caused by:") != std::string::npos) cause = *it;
        if (headline && cause) break;
    }
    if (!headline) return std::nullopt;
    auto head = compact_text(*headline);
    if (cause) {
        auto why = compact_text(*cause);
        if (why != head) return head + " | " + why;
    }
    return head;
}

}  // namespace skerryclient_lib::launch
