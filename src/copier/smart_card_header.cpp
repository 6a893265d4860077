#include "copier/smart_card_header.hpp"

namespace cartix {

std::uint8_t SmartCardBlockCount(std::uint64_t imageSize) {
    return static_cast<std::uint8_t>((imageSize / kImageBlockSize) & 0xFF);
}

SmartCardHeaderBytes SmartCardHeader(std::uint64_t imageSize) {
    SmartCardHeaderBytes header{};
    header[0] = SmartCardBlockCount(imageSize);
    return header;
}

}  // namespace cartix
