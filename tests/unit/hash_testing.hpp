#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace cartix::testing {

// Lowercase hex digits of a digest, as the published vectors give them.
inline std::string HexOf(std::span<const std::uint8_t> digest) {
    std::string hex;
    for (const std::uint8_t byte : digest) {
        std::array<char, 3> digits{};
        std::snprintf(digits.data(), digits.size(), "%02x", byte);
        hex += digits.data();
    }
    return hex;
}

// The lengths where a block frame goes wrong: around each end of the first blocks, where the
// padding fits or needs a block of its own, and one long run of blocks.
inline constexpr std::array<std::size_t, 20> kEdgeLengths = {
    0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 121, 127, 128, 129, 183, 184, 191, 192, 193, 5000,
};

// Bytes that vary in every position, so that a word taken from the wrong place shows.
inline std::vector<std::uint8_t> Varied(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::uint32_t x = 0x12345678;
    for (std::uint8_t& byte : bytes) {
        x = x * 1103515245 + 12345;
        byte = static_cast<std::uint8_t>(x >> 16);
    }
    return bytes;
}

// The digest of the bytes by a hash type, all at once.
template <typename Hash>
std::string DigestOf(std::span<const std::uint8_t> bytes) {
    Hash hash;
    hash.Add(bytes);
    return HexOf(hash.Finish());
}

// The digest with the bytes added in pieces of `piece` bytes.
template <typename Hash>
std::string DigestInPieces(std::span<const std::uint8_t> bytes, std::size_t piece) {
    Hash hash;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        hash.Add(bytes.subspan(at, std::min(piece, bytes.size() - at)));
    }
    return HexOf(hash.Finish());
}

}  // namespace cartix::testing
