#include "common/crc32.hpp"

#include <array>
#include <cstddef>

#include "common/byte_order.hpp"

namespace cartix {

namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320;
constexpr std::size_t kSlices = 16;

using Crc32Table = std::array<std::uint32_t, 256>;

// Table t holds the CRC of a byte followed by t zero bytes, so that 16 bytes can be looked up
// at once, each in the table of its distance from the end of the step.
constexpr std::array<Crc32Table, kSlices> kTables = [] {
    std::array<Crc32Table, kSlices> tables{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? (crc >> 1) ^ kPolynomial : crc >> 1;
        }
        tables[0][byte] = crc;
    }
    for (std::size_t t = 1; t < kSlices; ++t) {
        for (std::size_t byte = 0; byte < 256; ++byte) {
            const std::uint32_t before = tables[t - 1][byte];
            tables[t][byte] = (before >> 8) ^ tables[0][before & 0xFF];
        }
    }
    return tables;
}();
static_assert(kTables[0][1] == 0x77073096 && kTables[0][255] == 0x2D02EF8D);

constexpr std::uint32_t AddByte(std::uint32_t crc, std::uint8_t byte) {
    return (crc >> 8) ^ kTables[0][(crc ^ byte) & 0xFF];
}

// The table lookups of one word, its first byte the furthest from the end of the step.
std::uint32_t LookUp(std::uint32_t word, std::size_t furthest) {
    return kTables[furthest][word & 0xFF] ^ kTables[furthest - 1][(word >> 8) & 0xFF] ^
           kTables[furthest - 2][(word >> 16) & 0xFF] ^ kTables[furthest - 3][word >> 24];
}

}  // namespace

std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t previous) {
    std::uint32_t crc = ~previous;
    const std::uint8_t* at = bytes.data();
    std::size_t left = bytes.size();
    while (left >= kSlices) {
        const std::uint32_t rest = LookUp(LittleEndianWord(at + 4), 11) ^
                                   LookUp(LittleEndianWord(at + 8), 7) ^
                                   LookUp(LittleEndianWord(at + 12), 3);
        crc = LookUp(crc ^ LittleEndianWord(at), 15) ^ rest;
        at += kSlices;
        left -= kSlices;
    }
    for (; left > 0; --left) {
        crc = AddByte(crc, *at++);
    }
    return ~crc;
}

std::uint32_t Crc32Plain(std::span<const std::uint8_t> bytes, std::uint32_t previous) {
    std::uint32_t crc = ~previous;
    for (const std::uint8_t byte : bytes) {
        crc = AddByte(crc, byte);
    }
    return ~crc;
}

}  // namespace cartix
