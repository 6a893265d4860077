/*
 * One table drives the three functions that turn a header code into text: each case names a field,
 * TextFor calls the function for it, and the result is compared with the expected string.
 */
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

// The size must match the number of entries: with fewer, the rest would hold null pointers for
// their texts. Unknown codes show as two upper-case digits, with a leading zero for 0x04. Sizes
// appear in bits and bytes: 9 Mbit is 9 * 1024 / 8 = 1152 KByte.
constexpr std::array<TextCase, 15> kCases{{
    {"type first", Field::kCartridgeType, 0x00, "ROM only"},
    {"type last listed", Field::kCartridgeType, 0x06, "ROM + MBC2 + battery backup"},
    {"type extra", Field::kCartridgeType, 0x13, "ROM + MBC3 + RAM + battery backup"},
    {"type unknown", Field::kCartridgeType, 0x04, "Unknown ($04)"},
    {"type unknown AB", Field::kCartridgeType, 0xAB, "Unknown ($AB)"},
    {"rom first", Field::kRomSize, 0x00, "256Kbit (32KByte)"},
    {"rom last listed", Field::kRomSize, 0x04, "4Mbit (512KByte)"},
    {"rom extra", Field::kRomSize, 0x52, "9Mbit (1152KByte)"},
    {"rom unknown", Field::kRomSize, 0x09, "Unknown ($09)"},
    {"rom unknown AB", Field::kRomSize, 0xAB, "Unknown ($AB)"},
    {"ram none", Field::kRamSize, 0x00, "None"},
    {"ram first", Field::kRamSize, 0x01, "16Kbit (2KByte)"},
    {"ram last listed shares rom text", Field::kRamSize, 0x03, "256Kbit (32KByte)"},
    {"ram unknown", Field::kRamSize, 0x06, "Unknown ($06)"},
    {"ram unknown AB", Field::kRamSize, 0xAB, "Unknown ($AB)"},
}};

TEST(HeaderTextTest, KnownCases) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TextFor(c.field, c.code), c.expected);
    }
}

}  // namespace
}  // namespace cartix
