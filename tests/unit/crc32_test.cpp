/*
 * Crc32 and Crc32Plain are both held to fixed check values, so that comparing one with the other
 * afterwards rests on known results. The second test runs them side by side over short slices of
 * one buffer, and the third passes the CRC of a first piece into the call for the rest.
 */
#include "common/crc32.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image_builder.hpp"

namespace cartix {
namespace {

using fixtures::Bytes;
using fixtures::ToBytes;

Bytes Repeated(std::uint8_t value, std::size_t count) {
    return Bytes(count, value);
}

// The index is cut to 8 bits, so the bytes start again at 0 after 255: 1 MB holds the run 4096
// times.
Bytes Ascending(std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i);
    }
    return bytes;
}

TEST(Crc32Test, KnownCheckValues) {
    const struct {
        const char* name;
        Bytes bytes;
        std::uint32_t crc;
    } cases[] = {
        {"nothing", {}, 0x00000000},
        {"a", ToBytes("a"), 0xE8B7BE43},
        {"123456789", ToBytes("123456789"), 0xCBF43926},
        {"fox", ToBytes("The quick brown fox jumps over the lazy dog"), 0x414FA339},
        {"32 zeros", Repeated(0x00, 32), 0x190A55AD},
        {"32 ones", Repeated(0xFF, 32), 0xFF6CAB0B},
        {"0 to 31", Ascending(32), 0x91267E8A},
        {"1 MB of 0 to 255", Ascending(std::size_t{1} << 20), 0x04D0E435},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Crc32(c.bytes), c.crc);
        EXPECT_EQ(Crc32Plain(c.bytes), c.crc);
    }
}

// The sliced steps take 16 bytes at a time and the rest a byte at a time: every length and
// start around those steps must give what the plain form gives.
TEST(Crc32Test, SlicedMatchesPlainAtEveryLengthAndStart) {
    Bytes bytes(200);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // 151 is odd, so the 200 bytes all differ (17, 168, 63, ...) and one read from the wrong
        // place is not hidden by an equal one.
        bytes[i] = static_cast<std::uint8_t>(i * 151 + 17);
    }
    const std::span<const std::uint8_t> all(bytes);
    for (std::size_t start = 0; start < 8; ++start) {
        for (std::size_t length = 0; length <= 70; ++length) {
            SCOPED_TRACE(testing::Message() << "start " << start << ", length " << length);
            EXPECT_EQ(Crc32(all.subspan(start, length)), Crc32Plain(all.subspan(start, length)));
        }
    }
}

TEST(Crc32Test, PiecesContinueThePreviousCrc) {
    const Bytes bytes = ToBytes("The quick brown fox jumps over the lazy dog");
    const std::span<const std::uint8_t> all(bytes);
    // At split 0 the first piece is empty and hands on 0; at split 43 the second is empty and must
    // return the CRC it was given.
    for (std::size_t split = 0; split <= bytes.size(); ++split) {
        SCOPED_TRACE(split);
        EXPECT_EQ(Crc32(all.subspan(split), Crc32(all.first(split))), 0x414FA339u);
        EXPECT_EQ(Crc32Plain(all.subspan(split), Crc32Plain(all.first(split))), 0x414FA339u);
    }
}

}  // namespace
}  // namespace cartix
