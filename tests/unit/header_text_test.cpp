#include "report/header_text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace cartix {
namespace {

enum class Field { kCartridgeType, kRomSize, kRamSize };

struct TextCase {
    const char* what;
    Field field;
    std::uint8_t code;
    const char* expected;
};

std::string TextFor(Field field, std::uint8_t code) {
    switch (field) {
        case Field::kCartridgeType:
            return CartridgeTypeText(code);
        case Field::kRomSize:
            return RomSizeText(code);
        case Field::kRamSize:
            return RamSizeText(code);
    }
    // Reached only for a value outside the enumeration; the empty string matches no expected text,
    // so such a case would fail.
    return {};
}

// Each table's first and last rows, rows between them, and the codes just past a row or between
// two, where a look-up that is off by one shows.
constexpr std::array<TextCase, 23> kCases{{
    {"type first", Field::kCartridgeType, 0x00, "ROM only"},
    {"type MBC2", Field::kCartridgeType, 0x06, "ROM + MBC2 + battery backup"},
    {"type MBC3", Field::kCartridgeType, 0x13, "ROM + MBC3 + RAM + battery backup"},
    {"type last", Field::kCartridgeType, 0xFF, "HuC1 + RAM + battery backup"},
    {"type first of the last four", Field::kCartridgeType, 0xFC, "Pocket Camera"},
    {"type unknown", Field::kCartridgeType, 0x04, "Unknown ($04)"},
    {"type unknown after MBC7", Field::kCartridgeType, 0x23, "Unknown ($23)"},
    {"type unknown AB", Field::kCartridgeType, 0xAB, "Unknown ($AB)"},
    {"type unknown FB", Field::kCartridgeType, 0xFB, "Unknown ($FB)"},
    {"rom first", Field::kRomSize, 0x00, "256Kbit (32KByte)"},
    {"rom 4 Mbit", Field::kRomSize, 0x04, "4Mbit (512KByte)"},
    {"rom last of the powers of two", Field::kRomSize, 0x08, "64Mbit (8MByte)"},
    {"rom extra", Field::kRomSize, 0x52, "9Mbit (1152KByte)"},
    {"rom last", Field::kRomSize, 0x54, "12Mbit (1536KByte)"},
    {"rom unknown", Field::kRomSize, 0x09, "Unknown ($09)"},
    {"rom unknown after the last", Field::kRomSize, 0x55, "Unknown ($55)"},
    {"rom unknown AB", Field::kRomSize, 0xAB, "Unknown ($AB)"},
    {"ram none", Field::kRamSize, 0x00, "None"},
    {"ram first", Field::kRamSize, 0x01, "16Kbit (2KByte)"},
    {"ram 32 KB shares rom text", Field::kRamSize, 0x03, "256Kbit (32KByte)"},
    {"ram last", Field::kRamSize, 0x05, "512Kbit (64KByte)"},
    {"ram unknown after the last", Field::kRamSize, 0x06, "Unknown ($06)"},
    {"ram unknown FF", Field::kRamSize, 0xFF, "Unknown ($FF)"},
}};

TEST(HeaderTextTest, KnownCases) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TextFor(c.field, c.code), c.expected);
    }
}

}  // namespace
}  // namespace cartix
