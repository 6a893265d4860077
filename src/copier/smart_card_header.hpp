#pragma once

#include <array>
#include <cstdint>

#include "image/header.hpp"

namespace cartix {

// The copier header as written in front of a bare image.
using SmartCardHeaderBytes = std::array<std::uint8_t, kSmartCardHeaderSize>;

// The header for a bare image of `imageSize` bytes: byte 0 is the number of 8192-byte blocks,
// of which only the low 8 bits fit (256 blocks give 0x00); every other byte is zero.
SmartCardHeaderBytes SmartCardHeader(std::uint64_t imageSize);

}  // namespace cartix
