#include "accounts/cache_key.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "accounts/keyring.hpp"
#include "base/digest.hpp"
#include "base/text.hpp"
#include "base/uuid.hpp"
#include "core/storage.hpp"
#include "base/file_write.hpp"

namespace skerryclient_lib::accounts {

namespace {

bool is_key(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// The folder is made user-only from the start; one found looser is tightened.
Result<void> make_private_dir(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir.parent_path(), ec);
    if (ec) return fail(Error::os(ec));
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(Error::os(errno));
    if (::chmod(dir.c_str(), 0700) != 0) return fail(Error::os(errno));
    return {};
}

}  // namespace

std::string new_cache_key() {
    const std::string joined = uuid::Uuid::new_v4().hyphenated() + ":" + uuid::Uuid::new_v4().hyphenated();
    return digest::sha256_hex(joined);
}

std::optional<std::string> keychain_cache_key() {
    auto entry = credential_store::Entry::create(kKeyringService, "OfflineCache/v1");
    if (!entry) return std::nullopt;
    auto stored = entry->get_password();
    if (!stored || !is_key(*stored)) return std::nullopt;
    return std::move(*stored);
}

Result<std::string> secure_cache_key(const std::filesystem::path& cache_dir) {
    if (auto entry = credential_store::Entry::create(kKeyringService, "OfflineCache/v1")) {
        if (auto stored = entry->get_password()) {
            if (is_key(*stored)) return *stored;
            (void)entry->delete_credential();
        }
        std::string key = new_cache_key();
        if (entry->set_password(key)) return key;
    }
    const auto dir = cache_dir / "secure-cache";
    const auto file = dir / "cache-key.txt";
    if (auto text = fs::read_utf8_file(file)) {
        const std::string_view trimmed = text::trim(*text);
        if (is_key(trimmed)) {
            // A file from a looser time is tightened.
            ::chmod(dir.c_str(), 0700);
            ::chmod(file.c_str(), 0600);
            return std::string(trimmed);
        }
    }
    std::string key = new_cache_key();
    SKERRY_CHECK(make_private_dir(dir));
    SKERRY_CHECK(write_fresh_file(file, key, 0600));
    return key;
}

}  // namespace skerryclient_lib::accounts
