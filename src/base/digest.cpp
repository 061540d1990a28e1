#include "base/digest.hpp"

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace skerryclient_lib::digest {

namespace {

const EVP_MD* evp_of(Algorithm algorithm) {
    switch (algorithm) {
        case Algorithm::md5: return EVP_md5();
        case Algorithm::sha1: return EVP_sha1();
        case Algorithm::sha256: return EVP_sha256();
        case Algorithm::sha512: return EVP_sha512();
    }
    return EVP_sha256();
}

// Large enough that the per-call overhead vanishes next to the hashing itself.
constexpr std::size_t kFileBlock = 1 << 20;

}  // namespace

struct Hasher::State {
    EVP_MD_CTX* ctx{EVP_MD_CTX_new()};
    ~State() { EVP_MD_CTX_free(ctx); }
};

std::string to_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0f]);
    }
    return out;
}

Hasher::Hasher(Algorithm algorithm) : algorithm_(algorithm), state_(std::make_unique<State>()) {
    EVP_DigestInit_ex(state_->ctx, evp_of(algorithm_), nullptr);
}

Hasher::~Hasher() = default;
Hasher::Hasher(Hasher&&) noexcept = default;
Hasher& Hasher::operator=(Hasher&&) noexcept = default;

void Hasher::update(std::string_view data) { EVP_DigestUpdate(state_->ctx, data.data(), data.size()); }

void Hasher::update(std::span<const std::uint8_t> data) {
    EVP_DigestUpdate(state_->ctx, data.data(), data.size());
}

Bytes Hasher::finish() {
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    EVP_DigestFinal_ex(state_->ctx, out.data(), &length);
    out.resize(length);
    EVP_DigestInit_ex(state_->ctx, evp_of(algorithm_), nullptr);
    return out;
}

std::string Hasher::finish_hex() { return to_hex(finish()); }

Bytes of_bytes(Algorithm algorithm, std::string_view data) {
    Hasher hasher(algorithm);
    hasher.update(data);
    return hasher.finish();
}

std::string hex_of_bytes(Algorithm algorithm, std::string_view data) { return to_hex(of_bytes(algorithm, data)); }

Result<std::string> hex_of_file(Algorithm algorithm, const stdfs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(Error::os(errno).context("Could not read " + path.string()));
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    Hasher hasher(algorithm);
    std::unique_ptr<char[]> buffer(new char[kFileBlock]);
    for (;;) {
        ssize_t n = ::read(fd, buffer.get(), kFileBlock);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return fail(Error::os(err).context("Could not read " + path.string()));
        }
        if (n == 0) break;
        hasher.update(std::string_view(buffer.get(), static_cast<std::size_t>(n)));
    }
    ::close(fd);
    return hasher.finish_hex();
}

}  // namespace skerryclient_lib::digest
