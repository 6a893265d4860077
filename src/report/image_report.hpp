#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/header.hpp"

namespace cartix {

// The part of the cartridge header that the report shows, read in one piece: from the title
// up to the end of the header.
inline constexpr std::size_t kReportedHeaderSize = CartridgeHeader::kEnd - CartridgeHeader::kTitle;

// The report lines for those header bytes, title line first, checksum line last, without line
// ends. The title's 16 bytes stand in its line exactly as stored; a RAM size code of 0x00 has
// no line, so there are 8 lines then and 9 otherwise.
std::vector<std::string> HeaderReportLines(
    std::span<const std::uint8_t, kReportedHeaderSize> header);

}  // namespace cartix
