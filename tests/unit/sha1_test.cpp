#include "verify/sha1.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "hash_testing.hpp"

namespace cartix {
namespace {

std::string DigestOf(std::string_view text) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    std::string hex;
    for (const std::uint8_t byte : Sha1(bytes)) {
        std::array<char, 3> digits{};
        std::snprintf(digits.data(), digits.size(), "%02x", byte);
        hex += digits.data();
    }
    return hex;
}

// The published vectors: the empty message, one block, the 448-bit message whose length no
// longer fits in its block, a message that is not a whole number of bytes of its block, and a
// million bytes (the block loop over many blocks).
TEST(Sha1Test, KnownVectors) {
    EXPECT_EQ(DigestOf(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(DigestOf("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(DigestOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(DigestOf("The quick brown fox jumps over the lazy dog"),
              "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12");
    EXPECT_EQ(DigestOf(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Sha1Test, FastMatchesPlainAroundBlockEnds) {
    for (const std::size_t length : testing::kEdgeLengths) {
        SCOPED_TRACE(length);
        const auto bytes = testing::Varied(length);
        const std::string plain = testing::DigestOf<Sha1Plain>(bytes);
        EXPECT_EQ(testing::DigestOf<Sha1Hash>(bytes), plain);
        EXPECT_EQ(testing::DigestOf<Sha1Portable>(bytes), plain);
        EXPECT_EQ(testing::DigestInPieces<Sha1Hash>(bytes, 7), plain);
        EXPECT_EQ(testing::DigestInPieces<Sha1Hash>(bytes, 64), plain);
    }
}

}  // namespace
}  // namespace cartix
