#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "image/header.hpp"

namespace cartix {

// The complement checksum guards the header bytes from the title through the version byte.
inline constexpr std::size_t kComplementedSize =
    CartridgeHeader::kComplementChecksum - CartridgeHeader::kTitle;

// The complement checksum of the bytes at ROM offsets 0x134 to 0x14C: (0xE7 - their sum)
// modulo 256, the same as subtracting each byte and then 1, starting from 0.
std::uint8_t ComplementChecksum(std::span<const std::uint8_t> complemented);

// One step of the global checksum: the byte added, modulo 65536.
constexpr std::uint16_t AddToChecksum(std::uint16_t sum, std::uint8_t byte) {
    return static_cast<std::uint16_t>(sum + byte);
}

// The global checksum of a ROM (ROM offset 0 first, to its end): the 16-bit sum of every byte
// except the two at 0x14E and 0x14F that store it.
std::uint16_t GlobalChecksum(std::span<const std::uint8_t> rom);

// F sums an image in two ways, each a fast routine beside its plain form, which gives the same
// results one byte at a time and is what the fast one is tested against.

// The running sums: `sum` with each byte added in turn, the sum after each byte put at the same
// index of `sums` (at least as long as `bytes`). Returns the last, or `sum` for no bytes.
std::uint16_t RunningSums(std::uint16_t sum, std::span<const std::uint8_t> bytes,
                          std::span<std::uint16_t> sums);
std::uint16_t PlainRunningSums(std::uint16_t sum, std::span<const std::uint8_t> bytes,
                               std::span<std::uint16_t> sums);

// The block sum: `sum` with every byte added, when only the sum after the last byte is wanted.
std::uint16_t BlockSum(std::uint16_t sum, std::span<const std::uint8_t> bytes);
std::uint16_t PlainBlockSum(std::uint16_t sum, std::span<const std::uint8_t> bytes);

// The stored global checksum from its two bytes, high byte first.
constexpr std::uint16_t StoredChecksum(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::uint16_t>((high << 8) | low);
}

}  // namespace cartix
