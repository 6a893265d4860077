#pragma once

#include <array>
#include <cstdint>

namespace cartix {

// Where the cartridge header's fields stand, as ROM offsets (file offset = HeaderBias + ROM
// offset).
namespace CartridgeHeader {
inline constexpr std::uint32_t kLogo = 0x104;
inline constexpr std::uint32_t kLogoSize = 48;
inline constexpr std::uint32_t kTitle = 0x134;
inline constexpr std::uint32_t kTitleSize = 16;
inline constexpr std::uint32_t kNewLicensee = 0x144;
inline constexpr std::uint32_t kSuperGameBoy = 0x146;
inline constexpr std::uint32_t kCartridgeType = 0x147;
inline constexpr std::uint32_t kRomSize = 0x148;
inline constexpr std::uint32_t kRamSize = 0x149;
inline constexpr std::uint32_t kDestination = 0x14A;
inline constexpr std::uint32_t kOldLicensee = 0x14B;
inline constexpr std::uint32_t kVersion = 0x14C;
inline constexpr std::uint32_t kComplementChecksum = 0x14D;
inline constexpr std::uint32_t kChecksum = 0x14E;  // two bytes, high byte first
inline constexpr std::uint32_t kEnd = 0x150;       // first ROM offset after the header
}  // namespace CartridgeHeader

// The copier form puts this many bytes in front of the ROM.
inline constexpr std::uint32_t kSmartCardHeaderSize = 512;

// Image files without a copier header are a whole number of these blocks long.
inline constexpr std::uint32_t kImageBlockSize = 8192;

// The logo bitmap that every Game Boy cartridge carries at ROM offset 0x104.
inline constexpr std::array<std::uint8_t, CartridgeHeader::kLogoSize> kNintendoLogo = {
    0xCE, 0xED, 0x66, 0x66, 0xCC, 0x0D, 0x00, 0x0B, 0x03, 0x73, 0x00, 0x83, 0x00, 0x0C, 0x00, 0x0D,
    0x00, 0x08, 0x11, 0x1F, 0x88, 0x89, 0x00, 0x0E, 0xDC, 0xCC, 0x6E, 0xE6, 0xDD, 0xDD, 0xD9, 0x99,
    0xBB, 0xBB, 0x67, 0x63, 0x6E, 0x0E, 0xEC, 0xCC, 0xDD, 0xDC, 0x99, 0x9F, 0xBB, 0xB9, 0x33, 0x3E,
};

}  // namespace cartix
