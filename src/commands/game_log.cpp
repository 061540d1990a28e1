/*
 * Reads one piece of a log file and turns it into lines plus the position for the next read. The
 * piece is cut back to a whole UTF-8 character, checked for validity and only then split. The
 * returned position counts just the bytes kept, so a caller that passes it back skips nothing and
 * reads nothing twice.
 */
#include "commands/game_log.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/text.hpp"
#include "base/unique_fd.hpp"

namespace skerryclient_lib::commands {

namespace {

// Length of an incomplete UTF-8 sequence at the end of `bytes` (0 when it ends on a boundary).
std::size_t incomplete_tail(const std::string& bytes) {
    const std::size_t n = bytes.size();
    // Three steps back suffice, as a UTF-8 character has at most four bytes. For a piece ending in
    // E2 82, the lead E2 is found at `back` 2 and needs 3, so 2 bytes are cut.
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        auto c = static_cast<unsigned char>(bytes[n - back]);
        if ((c & 0xC0) == 0x80) continue;  // continuation byte: keep looking for the lead
        // A byte that is no valid lead counts as 1 and is left in place for the validity check to
        // reject.
        std::size_t need = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        return need > back ? back : 0;
    }
    return 0;
}

// "a\r\n\nb" gives "a", "" and "b". A final newline adds no empty line, and text after the last
// newline becomes an entry of its own.
Json split_lines(std::string_view text) {
    Json lines = Json::array();
    std::size_t start = 0;
    while (start < text.size()) {
        auto nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.push_back(std::string(text.substr(start)));
            break;
        }
        auto line = text.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(std::string(line));
        start = nl + 1;
    }
    return lines;
}

}  // namespace

Result<Json> read_game_log(const std::filesystem::path& file, std::uint64_t position, std::uint64_t max_bytes) {
    struct stat meta {};
    if (::stat(file.c_str(), &meta) != 0 || !S_ISREG(meta.st_mode))
        return Json{{"fileSize", 0}, {"lines", Json::array()}, {"position", 0}, {"truncated", false}};

    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return fail(Error::os(errno));
    // The size is taken from the open descriptor, as the path may have come to name another file
    // since the first check.
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) return fail(Error::os(errno));
    const auto file_size = static_cast<std::uint64_t>(opened.st_size);

    // Position 500 in a log of 200 bytes restarts at 0 with "truncated" set; position 200 just
    // reads nothing.
    const bool truncated = position > file_size;
    const std::uint64_t start = truncated ? 0 : position;
    if (::lseek(fd.get(), static_cast<off_t>(start), SEEK_SET) < 0) return fail(Error::os(errno));

    std::string bytes;
    bytes.resize(static_cast<std::size_t>(std::min(max_bytes, file_size - start)));
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(Error::os(errno));
        // The log shrank after it was measured; what was read so far is kept.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    bytes.resize(got - incomplete_tail(bytes));
    if (!text::is_valid_utf8(bytes)) return fail("stream did not contain valid UTF-8");

    // From position 100 with 10 bytes read and 2 cut, the next position is 108.
    return Json{{"fileSize", file_size},
                {"lines", split_lines(bytes)},
                {"position", start + bytes.size()},
                {"truncated", truncated}};
}

}  // namespace skerryclient_lib::commands
