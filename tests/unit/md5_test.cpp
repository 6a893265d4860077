/*
 * Holds Md5 and Md5Plain to published digests, then compares the two at lengths where no digest is
 * written down. The second test relies on the first, which ties the plain version to known
 * results.
 */
#include "verify/md5.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "hash_testing.hpp"

namespace cartix {
namespace {

using testing::DigestInPieces;
using testing::DigestOf;

// Views the text without copying, so the text must outlive the span.
std::span<const std::uint8_t> BytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The test suite of the algorithm's own definition, and a million bytes.
TEST(Md5Test, KnownVectors) {
    const std::string million(1000000, 'a');
    // Eighty bytes fill one 64-byte block and leave 16 for the next.
    std::string eighty;
    for (int i = 0; i < 8; ++i) {
        eighty += "1234567890";
    }
    const struct {
        std::string_view text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {eighty, "57edf4a22be3c955ac49da2e2107b67a"},
        {million, "7707d6ae4e027c70eea2a935c2296f21"},
    };
    for (const auto& c : cases) {
        // Cut to 20 characters so that a failure does not print the million-byte text.
        SCOPED_TRACE(c.text.substr(0, 20));
        EXPECT_EQ(DigestOf<Md5>(BytesOf(c.text)), c.digest);
        EXPECT_EQ(DigestOf<Md5Plain>(BytesOf(c.text)), c.digest);
    }
}

TEST(Md5Test, FastMatchesPlainAroundBlockEnds) {
    for (const std::size_t length : testing::kEdgeLengths) {
        SCOPED_TRACE(length);
        const auto bytes = testing::Varied(length);
        const std::string plain = DigestOf<Md5Plain>(bytes);
        EXPECT_EQ(DigestOf<Md5>(bytes), plain);
        // Pieces of 7 straddle block ends: the tenth covers bytes 63 to 69. Pieces of 64 meet each
        // end exactly.
        EXPECT_EQ(DigestInPieces<Md5>(bytes, 7), plain);
        EXPECT_EQ(DigestInPieces<Md5>(bytes, 64), plain);
    }
}

}  // namespace
}  // namespace cartix
