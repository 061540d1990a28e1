#include "base/uuid.hpp"

#include <openssl/rand.h>
#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

#include "base/digest.hpp"
#include "base/text.hpp"

namespace skerryclient_lib::uuid {

namespace {

std::atomic<EntropySource> entropy_source{system_entropy};

Uuid with_version(std::array<std::uint8_t, 16> bytes, int version) {
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | (version << 4));
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
    return Uuid{bytes};
}

}  // namespace

Result<void> system_entropy(std::span<std::uint8_t> out) {
    if (RAND_bytes(out.data(), static_cast<int>(out.size())) == 1) return {};
    // OpenSSL's generator failing is close to impossible; the kernel's is the same source.
    std::size_t got = 0;
    while (got < out.size()) {
        ssize_t r = ::getrandom(out.data() + got, out.size() - got, 0);
        if (r > 0)
            got += static_cast<std::size_t>(r);
        else if (r < 0 && errno != EINTR)
            return fail(Error::os(errno));
    }
    return {};
}

EntropySource set_entropy_source(EntropySource source) {
    return entropy_source.exchange(source);
}

Uuid Uuid::new_v4() {
    std::array<std::uint8_t, 16> bytes{};
    if (auto filled = entropy_source.load()(bytes); !filled)
        throw std::runtime_error("could not retrieve random bytes for uuid: " + filled.error().chain());
    return with_version(bytes, 4);
}

Uuid Uuid::from_md5_bytes(std::array<std::uint8_t, 16> md5) { return with_version(md5, 3); }

Result<Uuid> Uuid::parse(std::string_view text) {
    const bool hyphenated = text.size() == 36;
    if (!hyphenated && text.size() != 32) return fail("Invalid UUID: \"" + std::string(text) + "\"");
    Uuid out;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (hyphenated && (i == 8 || i == 13 || i == 18 || i == 23)) {
            if (text[i] != '-') return fail("Invalid UUID: \"" + std::string(text) + "\"");
            ++i;
            continue;
        }
        int hi = text::hex_digit_value(text[i]);
        int lo = i + 1 < text.size() ? text::hex_digit_value(text[i + 1]) : -1;
        if (hi < 0 || lo < 0) return fail("Invalid UUID: \"" + std::string(text) + "\"");
        out.bytes[byte++] = static_cast<std::uint8_t>(hi << 4 | lo);
        i += 2;
    }
    return out;
}

std::string Uuid::simple() const { return digest::to_hex(bytes); }

std::string Uuid::hyphenated() const {
    std::string hex = simple();
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20);
}

}  // namespace skerryclient_lib::uuid
