/*
 * Computes SHA-256 digests through OpenSSL's EVP interface, from memory or from a file descriptor,
 * and spells them in hexadecimal. The one-call functions feed a Hasher and finish it once; the hex
 * functions join the two-digit strings that hexByteStrings makes.
 */
#include "core/base/ContentHash.h"

#include "core/base/Error.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <unistd.h>

namespace tonemoor::ContentHash {

Hasher::Hasher() : context_(EVP_MD_CTX_new()) {
    // A constructor that throws gets no destructor call, so the context is freed here.
    // EVP_MD_CTX_free accepts the null pointer that a failed allocation leaves.
    if (!context_ || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(context_), EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_));
        throw std::bad_alloc();
    }
}

Hasher::~Hasher() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_)); }

void Hasher::update(std::string_view bytes) {
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), bytes.data(), bytes.size());
}

Digest Hasher::finish() {
    Digest digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), digest.data(), &length);
    return digest;
}

Digest sha256(std::string_view bytes) {
    Hasher hasher;
    hasher.update(bytes);
    return hasher.finish();
}

std::string sha256Hex(std::string_view bytes) { return hex(sha256(bytes)); }

Digest sha256(int fd, const std::string& label) {
    Hasher hasher;
    // One buffer of 1 MiB is reused for each read, so memory use does not grow with the file.
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw PlatformError("The file " + label + " could not be read.", std::strerror(errno));
        }
        if (n == 0)
            break;
        hasher.update(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    return hasher.finish();
}

std::string sha256Hex(int fd, const std::string& label) { return hex(sha256(fd, label)); }

std::vector<std::string> hexByteStrings(const Digest& digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::vector<std::string> result;
    result.reserve(digest.size());
    // The high four bits pick the first digit and the low four the second: 0xA7 gives "a7", and
    // 0x05 keeps its leading zero as "05".
    for (const std::uint8_t byte : digest)
        result.push_back({digits[byte >> 4], digits[byte & 0xF]});
    return result;
}

std::string hex(const Digest& digest) {
    std::string out;
    out.reserve(64);
    for (const auto& pair : hexByteStrings(digest))
        out += pair;
    return out;
}

} // namespace tonemoor::ContentHash
