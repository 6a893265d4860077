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

// The stored global checksum from its two bytes, high byte first.
constexpr std::uint16_t StoredChecksum(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::uint16_t>((high << 8) | low);
}

}  // namespace cartix
