/*
 * Checks three SHA-256 implementations, first against published digests and then against each
 * other. Sha256Plain is the reference in the second test, and the first test is what ties it to
 * known results.
 */
#include "verify/sha256.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "hash_testing.hpp"

namespace cartix {
namespace {

using testing::DigestInPieces;
using testing::DigestOf;

// Only a view: the bytes stay in the caller's text, which has to live until the digest is made.
std::span<const std::uint8_t> BytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The examples of the standard (one block; the 448-bit message whose length needs a block of
// its own; the 896-bit message of two blocks), and a million bytes.
TEST(Sha256Test, KnownVectors) {
    // Exactly 15,625 blocks of 64 bytes, so the padding and length take up one more block of their
    // own.
    const std::string million(1000000, 'a');
    const struct {
        std::string_view text;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "m"
         "nopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {million, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        // For the empty message substr(0, 20) is simply empty, as position 0 is still valid.
        SCOPED_TRACE(c.text.substr(0, 20));
        EXPECT_EQ(DigestOf<Sha256>(BytesOf(c.text)), c.digest);
        EXPECT_EQ(DigestOf<Sha256Portable>(BytesOf(c.text)), c.digest);
        EXPECT_EQ(DigestOf<Sha256Plain>(BytesOf(c.text)), c.digest);
    }
}

TEST(Sha256Test, FastMatchesPlainAroundBlockEnds) {
    for (const std::size_t length : testing::kEdgeLengths) {
        SCOPED_TRACE(length);
        const auto bytes = testing::Varied(length);
        const std::string plain = DigestOf<Sha256Plain>(bytes);
        EXPECT_EQ(DigestOf<Sha256>(bytes), plain);
        EXPECT_EQ(DigestOf<Sha256Portable>(bytes), plain);
        // Feeding by 7 makes the hash carry partial blocks from one piece to the next, which
        // feeding by 64 does not; the digest must not depend on the split.
        EXPECT_EQ(DigestInPieces<Sha256>(bytes, 7), plain);
        EXPECT_EQ(DigestInPieces<Sha256>(bytes, 64), plain);
    }
}

}  // namespace
}  // namespace cartix
