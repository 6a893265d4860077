/*
 * Checks that the header's first byte holds the number of 8192-byte blocks in the length, modulo
 * 256, and that the bytes after it are zero.
 */
#include "copier/smart_card_header.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace cartix {
namespace {

TEST(SmartCardHeaderTest, FirstByteIsBlockCountModulo256RestIsZero) {
    const struct {
        std::uint64_t blocks;
        std::uint8_t first;
    } cases[] = {{0, 0x00},   {1, 0x01},   {2, 0x02},   {16, 0x10},  {128, 0x80},
                 {255, 0xFF}, {256, 0x00}, {257, 0x01}, {512, 0x00}, {1024 + 3, 0x03}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocks);
        // 1027 blocks leave 1027 - 4 * 256 = 3, and 256 blocks wrap to 0x00.
        const SmartCardHeaderBytes header = SmartCardHeader(c.blocks * 8192);
        EXPECT_EQ(header[0], c.first);
        EXPECT_TRUE(std::all_of(header.begin() + 1, header.end(),
                                [](std::uint8_t byte) { return byte == 0; }));
    }
}

}  // namespace
}  // namespace cartix
