#include "services/control_plane.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>

#include "config/endpoints.hpp"
#include "base/text.hpp"
#include "base/url.hpp"

namespace skerryclient_lib::commands {
namespace {

constexpr off_t kTailBytes = 128 * 1024;
constexpr std::size_t kTailLines = 300;

// The bytes from `start` to the end of the file, or nothing when it cannot be read.
std::optional<std::string> read_from(int fd, off_t start) {
    if (::lseek(fd, start, SEEK_SET) < 0) return std::nullopt;
    std::string out;
    char buf[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) return out;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace

Result<std::string> api_endpoint_on(std::string_view base, std::string_view path) {
    std::string trimmed(text::trim(base));
    if (trimmed.empty()) return fail("SKERRYCLIENT_API_BASE_URL is not configured for this SkerryClient build");
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    trimmed += '/';
    auto parsed = url::parse(trimmed);
    if (!parsed) return fail("SKERRYCLIENT_API_BASE_URL is invalid", parsed.error());
    if (parsed->scheme != "http" && parsed->scheme != "https") return fail("SKERRYCLIENT_API_BASE_URL must use HTTP(S)");
    while (path.starts_with('/')) path.remove_prefix(1);
    SKERRY_TRY(joined, url::resolve(parsed->text, path));
    return joined.text;
}

Result<std::string> api_endpoint(std::string_view path) { return api_endpoint_on(endpoints::base("controlPlane"), path); }

std::string diagnostic_log_tail(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st{};
    std::optional<std::string> bytes;
    if (::fstat(fd, &st) == 0) bytes = read_from(fd, st.st_size > kTailBytes ? st.st_size - kTailBytes : 0);
    ::close(fd);
    if (!bytes) return {};

    std::string window = text::from_utf8_lossy(*bytes);
    std::string_view rest = window;
    if (st.st_size > kTailBytes) {
        // The window may start inside a line; that piece is not a whole line.
        const auto lf = rest.find('\n');
        if (lf == std::string_view::npos) return {};
        rest.remove_prefix(lf + 1);
    }

    std::deque<std::string_view> lines;
    while (!rest.empty()) {
        const auto lf = rest.find('\n');
        std::string_view line = rest.substr(0, lf);
        if (lf == std::string_view::npos) {
            rest = {};
        } else {
            if (line.ends_with('\r')) line.remove_suffix(1);
            rest.remove_prefix(lf + 1);
        }
        lines.push_back(line);
        if (lines.size() > kTailLines) lines.pop_front();
    }
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out.append(lines[i]);
    }
    return out;
}

}  // namespace skerryclient_lib::commands
