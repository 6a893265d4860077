/*
 * Turns values into fixed-width hex text by indexing a digit table with each nibble, highest
 * first: 0x1A2B looks up 1, 10, 2, 11.
 */
#include "common/hex.hpp"

namespace cartix {

std::string ByteToHex(std::uint8_t value) {
    return {HexDigits[value >> 4], HexDigits[value & 0x0F]};
}

std::string WordToHex(std::uint16_t value) {
    return {HexDigits[(value >> 12) & 0x0F], HexDigits[(value >> 8) & 0x0F],
            HexDigits[(value >> 4) & 0x0F], HexDigits[value & 0x0F]};
}

}  // namespace cartix
