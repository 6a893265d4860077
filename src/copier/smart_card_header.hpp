#pragma once

#include <array>
#include <cstdint>

#include "image/header.hpp"

namespace cartix {

// The copier header as written in front of a bare image.
using SmartCardHeaderBytes = std::array<std::uint8_t, kSmartCardHeaderSize>;

// The header's first byte, its size field, for a bare image of `imageSize` bytes: the number of
// whole 8192-byte blocks, of which only the low 8 bits fit (256 blocks give 0x00).
std::uint8_t SmartCardBlockCount(std::uint64_t imageSize);

// The header for a bare image of `imageSize` bytes: byte 0 is its block count, every other
// byte is zero.
SmartCardHeaderBytes SmartCardHeader(std::uint64_t imageSize);

}  // namespace cartix
