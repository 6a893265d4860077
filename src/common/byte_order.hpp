#pragma once

#include <cstdint>

namespace cartix {

// Four bytes as a 32-bit word stored in that byte order, whatever the machine's own (the compilers
// make one load of each, with a byte swap where the orders differ).
constexpr std::uint32_t LittleEndianWord(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

constexpr std::uint32_t BigEndianWord(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

}  // namespace cartix
