#include "verify/dump_hashes.hpp"

#include <gtest/gtest.h>

#include "common/crc32.hpp"
#include "hash_testing.hpp"

namespace cartix {
namespace {

// The four together give what each gives alone, also across the pieces they are fed in.
TEST(DumpHashesTest, EachHashAsAlone) {
    for (const std::size_t length : {std::size_t{0}, std::size_t{100}, std::size_t{40000}}) {
        SCOPED_TRACE(length);
        const auto bytes = testing::Varied(length);
        const DumpHashes hashes = HashDump(bytes);
        EXPECT_EQ(hashes.size, length);
        EXPECT_EQ(hashes.crc32, Crc32Plain(bytes));
        EXPECT_EQ(testing::HexOf(hashes.md5), testing::DigestOf<Md5Plain>(bytes));
        EXPECT_EQ(testing::HexOf(hashes.sha1), testing::DigestOf<Sha1Plain>(bytes));
        EXPECT_EQ(testing::HexOf(hashes.sha256), testing::DigestOf<Sha256Plain>(bytes));

        DumpHasher inPieces;
        inPieces.Add(std::span(bytes).first(length / 3));
        inPieces.Add(std::span(bytes).subspan(length / 3));
        EXPECT_EQ(inPieces.Finish(), hashes);
    }
}

}  // namespace
}  // namespace cartix
