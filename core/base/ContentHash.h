#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tonemoor {

// SHA-256 digests as 64 lowercase hexadecimal digits.
namespace ContentHash {

using Digest = std::array<std::uint8_t, 32>;

Digest sha256(std::string_view bytes);
std::string sha256Hex(std::string_view bytes);

// Streams an open file descriptor from its current position to its end. Throws
// PlatformError naming `label` when reading fails.
Digest sha256(int fd, const std::string& label);
std::string sha256Hex(int fd, const std::string& label);

// The digest's 32 bytes, each as two lowercase hexadecimal digits, in order.
std::vector<std::string> hexByteStrings(const Digest& digest);
std::string hex(const Digest& digest);

// Incremental hashing for callers that read in chunks themselves.
class Hasher {
public:
    Hasher();
    ~Hasher();
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;

    void update(std::string_view bytes);
    Digest finish();

private:
    void* context_;
};

} // namespace ContentHash

} // namespace tonemoor
