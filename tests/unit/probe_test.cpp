/*
 * Checks two tests made on an image: a length that is not a multiple of 8192 means a copier
 * header, and the logo matches only when its 48 bytes are all equal.
 */
#include "image/probe.hpp"

#include <gtest/gtest.h>

#include "image/header.hpp"

namespace cartix {
namespace {

TEST(ProbeTest, CopierHeaderIsAnyLengthOffTheBlockSize) {
    const struct {
        std::uint64_t length;
        bool header;
    } cases[] = {{0, false},
                 {1, true},
                 {100, true},
                 {512, true},
                 {8191, true},
                 {8192, false},
                 {8193, true},
                 {8704, true},
                 {32768, false},
                 {33280, true},
                 {32768 + 5, true},
                 {8u << 20, false},
                 {(8u << 20) + 512, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(HasSmartCardHeader(c.length), c.header);
        // The bias is 512 whatever the remainder: 32768 + 5 leaves 5 over and still gives 512.
        EXPECT_EQ(HeaderBias(HasSmartCardHeader(c.length)), c.header ? 512u : 0u);
    }
}

TEST(ProbeTest, LogoMustMatchEveryByte) {
    std::array<std::uint8_t, 48> logo = kNintendoLogo;
    EXPECT_TRUE(IsNintendoLogo(logo));
    for (std::size_t i : {std::size_t{0}, std::size_t{23}, std::size_t{47}}) {
        SCOPED_TRACE(i);
        std::array<std::uint8_t, 48> changed = logo;
        // One flipped bit in the first, a middle and the last byte shows that the comparison
        // covers both ends.
        changed[i] ^= 0x01;
        EXPECT_FALSE(IsNintendoLogo(changed));
    }
    // A correct but shorter logo must fail too.
    EXPECT_FALSE(IsNintendoLogo(std::span(logo).first(47)));
}

}  // namespace
}  // namespace cartix
