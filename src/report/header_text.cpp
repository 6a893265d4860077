#include "report/header_text.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "common/hex.hpp"
#include "common/sorted_table.hpp"

namespace cartix {

namespace {

struct CodeText {
    std::uint8_t code;
    std::string_view text;
};

constexpr std::array<CodeText, 28> kCartridgeTypes{{
    {0x00, "ROM only"},
    {0x01, "ROM + MBC1"},
    {0x02, "ROM + MBC1 + RAM"},
    {0x03, "ROM + MBC1 + RAM + battery backup"},
    {0x05, "ROM + MBC2"},
    {0x06, "ROM + MBC2 + battery backup"},
    {0x08, "ROM + RAM"},
    {0x09, "ROM + RAM + battery backup"},
    {0x0B, "ROM + MMM01"},
    {0x0C, "ROM + MMM01 + RAM"},
    {0x0D, "ROM + MMM01 + RAM + battery backup"},
    {0x0F, "ROM + MBC3 + timer + battery backup"},
    {0x10, "ROM + MBC3 + timer + RAM + battery backup"},
    {0x11, "ROM + MBC3"},
    {0x12, "ROM + MBC3 + RAM"},
    {0x13, "ROM + MBC3 + RAM + battery backup"},
    {0x19, "ROM + MBC5"},
    {0x1A, "ROM + MBC5 + RAM"},
    {0x1B, "ROM + MBC5 + RAM + battery backup"},
    {0x1C, "ROM + MBC5 + rumble"},
    {0x1D, "ROM + MBC5 + rumble + RAM"},
    {0x1E, "ROM + MBC5 + rumble + RAM + battery backup"},
    {0x20, "ROM + MBC6"},
    {0x22, "ROM + MBC7 + sensor + rumble + RAM + battery backup"},
    {0xFC, "Pocket Camera"},
    {0xFD, "Bandai TAMA5"},
    {0xFE, "HuC3"},
    {0xFF, "HuC1 + RAM + battery backup"},
}};

// Codes 0x00 to 0x08: 32 KB shifted left by the code, in banks of 16 KB.
constexpr std::array<CodeText, 12> kRomSizes{{
    {0x00, "256Kbit (32KByte)"},
    {0x01, "512Kbit (64KByte)"},
    {0x02, "1Mbit (128KByte)"},
    {0x03, "2Mbit (256KByte)"},
    {0x04, "4Mbit (512KByte)"},
    {0x05, "8Mbit (1MByte)"},
    {0x06, "16Mbit (2MByte)"},
    {0x07, "32Mbit (4MByte)"},
    {0x08, "64Mbit (8MByte)"},
    {0x52, "9Mbit (1152KByte)"},   // 72 banks: in unofficial lists only, on no known cartridge
    {0x53, "10Mbit (1280KByte)"},  // 80 banks: likewise
    {0x54, "12Mbit (1536KByte)"},  // 96 banks: likewise
}};

constexpr std::array<CodeText, 6> kRamSizes{{
    {0x00, "None"},             // also MBC2, whose 512 half-bytes of RAM are in the controller
    {0x01, "16Kbit (2KByte)"},  // in older lists only: no cartridge has a 2 KB RAM chip
    {0x02, "64Kbit (8KByte)"},
    {0x03, "256Kbit (32KByte)"},
    {0x04, "1Mbit (128KByte)"},
    {0x05, "512Kbit (64KByte)"},  // 8 banks of 8 KB: a later code, so after the 16 of 0x04
}};

constexpr auto kCode = [](const CodeText& row) { return row.code; };
static_assert(KeysRise(kCartridgeTypes, kCode));
static_assert(KeysRise(kRomSizes, kCode));
static_assert(KeysRise(kRamSizes, kCode));

// The text for a code, or "Unknown ($XX)" for a code the table does not list.
std::string LookUpText(std::span<const CodeText> table, std::uint8_t code) {
    const auto it =
        std::lower_bound(table.begin(), table.end(), code,
                         [](const CodeText& entry, std::uint8_t c) { return entry.code < c; });
    if (it != table.end() && it->code == code) {
        return std::string(it->text);
    }
    return "Unknown ($" + ByteToHex(code) + ")";
}

}  // namespace

std::string CartridgeTypeText(std::uint8_t code) {
    return LookUpText(kCartridgeTypes, code);
}

std::string RomSizeText(std::uint8_t code) {
    return LookUpText(kRomSizes, code);
}

std::string RamSizeText(std::uint8_t code) {
    return LookUpText(kRamSizes, code);
}

}  // namespace cartix
