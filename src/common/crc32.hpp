#pragma once

#include <cstdint>
#include <span>

namespace cartix {

// The CRC-32 of the bytes: the reflected polynomial 0xEDB88320, started from all ones and
// inverted at the end, the check value that patches and archives give their files. `previous`
// is the CRC of the bytes before these, so that a long input can be summed in pieces:
// Crc32(second, Crc32(first)) is the CRC of first followed by second.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t previous = 0);

// The same, a byte at a time through one table: the plain form of Crc32, which takes 16 bytes
// a step through 16 tables.
std::uint32_t Crc32Plain(std::span<const std::uint8_t> bytes, std::uint32_t previous = 0);

}  // namespace cartix
