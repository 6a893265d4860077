#include "checksum/checksums.hpp"

namespace cartix {

std::uint8_t ComplementChecksum(std::span<const std::uint8_t> complemented) {
    unsigned sum = 0;
    for (const std::uint8_t byte : complemented) {
        sum += byte;
    }
    return static_cast<std::uint8_t>(0xE7 - sum);
}

std::uint16_t GlobalChecksum(std::span<const std::uint8_t> rom) {
    std::uint16_t sum = 0;
    for (std::size_t offset = 0; offset < rom.size(); ++offset) {
        if (offset != CartridgeHeader::kChecksum && offset != CartridgeHeader::kChecksum + 1) {
            sum = AddToChecksum(sum, rom[offset]);
        }
    }
    return sum;
}

}  // namespace cartix
