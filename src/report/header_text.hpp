#pragma once

#include <cstdint>
#include <string>

namespace cartix {

// Display texts for the cartridge type, ROM size and RAM size bytes of a
// cartridge header. A code without a text yields "Unknown ($XX)".
std::string CartridgeTypeText(std::uint8_t code);
std::string RomSizeText(std::uint8_t code);
// Code 0x00 (no RAM) yields "None"; the report leaves that line out anyway.
std::string RamSizeText(std::uint8_t code);

}  // namespace cartix
