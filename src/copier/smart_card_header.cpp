/*
 * Derives a copier header from the image size alone.
 */
#include "copier/smart_card_header.hpp"

namespace cartix {

SmartCardHeaderBytes SmartCardHeader(std::uint64_t imageSize) {
    SmartCardHeaderBytes header{};
    // The division drops a partial block: 40000 bytes give 4.
    header[0] = static_cast<std::uint8_t>((imageSize / kImageBlockSize) & 0xFF);
    return header;
}

}  // namespace cartix
