#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace cartix {

// The compression of whole 64-byte blocks by the processor's own SHA instructions. Each runs
// the blocks and returns true, or returns false at once, having done nothing, where the
// processor (or the build's target) has no such instructions. The build picks the file: one
// for x86-64, one that always declines.
bool Sha1Hardware(std::array<std::uint32_t, 5>& state, const std::uint8_t* blocks,
                  std::size_t count);
bool Sha256Hardware(std::array<std::uint32_t, 8>& state, const std::uint8_t* blocks,
                    std::size_t count);

}  // namespace cartix
