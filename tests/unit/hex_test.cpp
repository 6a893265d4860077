/*
 * Pins the fixed width of ByteToHex (two digits) and WordToHex (four) against literal strings:
 * zeros on the left stay and A to F are capitals, so 0x0ABC gives 0ABC.
 */
#include "common/hex.hpp"

#include <gtest/gtest.h>

namespace cartix {
namespace {

TEST(HexTest, ByteToHexKeepsLeadingZeroAndUsesCapitals) {
    const struct {
        std::uint8_t value;
        const char* text;
    } cases[] = {{0x00, "00"}, {0x05, "05"}, {0x10, "10"}, {0xAF, "AF"}, {0xFF, "FF"}};
    for (const auto& c : cases) {
        // Names the row in a failure, as EXPECT_EQ lets the loop go on.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ByteToHex(c.value), c.text);
    }
}

TEST(HexTest, WordToHexAlwaysGivesFourDigits) {
    const struct {
        std::uint16_t value;
        const char* text;
    } cases[] = {{0x0000, "0000"}, {0x000F, "000F"}, {0x0ABC, "0ABC"},
                 {0x1546, "1546"}, {0xAB0C, "AB0C"}, {0xFFFF, "FFFF"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WordToHex(c.value), c.text);
    }
}

}  // namespace
}  // namespace cartix
