#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace cartix {

// The SHA-1 digest of the bytes (FIPS 180-4), the value a dump is checked against in the
// lists of known dumps.
std::array<std::uint8_t, 20> Sha1(std::span<const std::uint8_t> bytes);

}  // namespace cartix
