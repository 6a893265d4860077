#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace cartix {

// The most bytes that source and target may have together: the suffix array over both counts
// them in 32-bit numbers, and each byte of it takes about seven more in memory while the patch
// is made.
inline constexpr std::uint64_t kBpsCreateLimit = std::uint64_t{1} << 30;

// Makes a BPS patch that turns `source` into `target`: each stretch of the target is written
// by whichever of the four actions costs the fewest patch bytes, the numbers and cursor moves
// counted at their real sizes; the three CRC-32s are filled in, the metadata is empty. The two
// together must be at most kBpsCreateLimit bytes. Memory that runs out throws std::bad_alloc.
std::vector<std::uint8_t> CreateBpsPatch(std::span<const std::uint8_t> source,
                                         std::span<const std::uint8_t> target);

// The same for a source and its target held back to back in one buffer, the source first,
// which spares the copy that joins them.
std::vector<std::uint8_t> CreateBpsPatchJoined(std::span<const std::uint8_t> joined,
                                               std::size_t sourceSize);

}  // namespace cartix
