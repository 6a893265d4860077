#include "checksum/checksums.hpp"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <utility>
#include <vector>

#include "image_builder.hpp"

namespace cartix {
namespace {

using fixtures::ImageBuilder;

TEST(ChecksumsTest, ComplementOfTheWorkedHeaders) {
    std::array<std::uint8_t, kComplementedSize> test{};
    test[0] = 'T';
    test[1] = 'E';
    test[2] = 'S';
    test[3] = 'T';
    std::array<std::uint8_t, kComplementedSize> ones{};
    ones.fill(0xFF);
    // 25 zero bytes: 0 - 25 modulo 256.
    EXPECT_EQ(ComplementChecksum(std::array<std::uint8_t, kComplementedSize>{}), 0xE7);
    EXPECT_EQ(ComplementChecksum(ones), 0x00);
    EXPECT_EQ(ComplementChecksum(test), 0xA7);
}

TEST(ChecksumsTest, ComplementMatchesTheSubtractRule) {
    // The first byte takes every value, so the sums take every value modulo 256.
    for (unsigned first = 0; first < 256; ++first) {
        SCOPED_TRACE(first);
        ImageBuilder builder;
        builder.Set(CartridgeHeader::kTitle, static_cast<std::uint8_t>(first));
        for (std::size_t i = 1; i < kComplementedSize; ++i) {
            builder.Set(CartridgeHeader::kTitle + i, static_cast<std::uint8_t>(i * 37));
        }
        const fixtures::Bytes rom = builder.Rom();
        const std::span<const std::uint8_t> complemented(rom.data() + CartridgeHeader::kTitle,
                                                         kComplementedSize);
        EXPECT_EQ(ComplementChecksum(complemented), fixtures::ReferenceComplement(rom));
    }
}

TEST(ChecksumsTest, GlobalChecksumOfTheLogoOnlyImage) {
    const fixtures::Bytes logoOnly = ImageBuilder().Rom();
    EXPECT_EQ(GlobalChecksum(logoOnly), 0x1546);
    const fixtures::Bytes complemented =
        ImageBuilder().Set(CartridgeHeader::kComplementChecksum, 0xE7).Rom();
    EXPECT_EQ(GlobalChecksum(complemented), 0x162D);
}

TEST(ChecksumsTest, GlobalChecksumLeavesOutItsOwnBytesAndWraps) {
    // The stored bytes never count, whatever they hold.
    const fixtures::Bytes stored = ImageBuilder()
                                       .Set(CartridgeHeader::kChecksum, 0xFF)
                                       .Set(CartridgeHeader::kChecksum + 1, 0xFF)
                                       .Rom();
    EXPECT_EQ(GlobalChecksum(stored), 0x1546);
    // Large images add up far past 16 bits. Each 256-byte block of the pattern (7 i + i / 256,
    // modulo 256) holds every byte value once, 32640 a block; the logo (0x1546, as above) stands
    // where the pattern held 5448, and the stored bytes, 35 and 42, are left out: 79 less than the
    // blocks, modulo 65536.
    for (std::size_t size : {std::size_t{32768}, std::size_t{65536}, std::size_t{1} << 20}) {
        SCOPED_TRACE(size);
        const fixtures::Bytes rom = ImageBuilder(size).Pattern().Rom();
        EXPECT_EQ(GlobalChecksum(rom), static_cast<std::uint16_t>(size / 256 * 32640 - 79));
    }
    // A ROM that ends inside or before the stored bytes sums what there is: no byte, then the
    // bytes before 0x14E, to which neither stored byte adds, and the byte after them adds itself.
    const fixtures::Bytes full = ImageBuilder().Pattern().Rom();
    const auto sumTo = [&full](std::size_t size) {
        return GlobalChecksum(fixtures::CutTo(full, size));
    };
    EXPECT_EQ(sumTo(0), 0);
    EXPECT_EQ(sumTo(1), full[0]);
    EXPECT_EQ(sumTo(0x14E), static_cast<std::uint16_t>(sumTo(0x14D) + full[0x14D]));
    EXPECT_EQ(sumTo(0x14F), sumTo(0x14E));
    EXPECT_EQ(sumTo(0x150), sumTo(0x14E));
    EXPECT_EQ(sumTo(0x151), static_cast<std::uint16_t>(sumTo(0x150) + full[0x150]));
}

// The fast sums of F against their plain forms, over the lengths where the vector code changes
// course (no byte, one, a group of eight either side, 16 either side, 64 KB either side), from
// an aligned and an unaligned start, on bytes at random and on bytes of 0xFF, which carry the
// most; the sum carried in is 0 or just short of 0xFFFF, so that the first group wraps. No sum
// may be written past the last byte.
TEST(ChecksumsTest, FastSumsAreThePlainSums) {
    constexpr std::size_t kLengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 65535, 65536, 65537};
    constexpr std::uint16_t kCarried[] = {0x0000, 0xFFFE, 0xFFFF, 0xFF01};
    constexpr std::uint16_t kUntouched = 0xA5A5;
    std::mt19937 random(3);
    fixtures::Bytes noise(65537 + 3);
    for (std::uint8_t& byte : noise) {
        byte = static_cast<std::uint8_t>(random());
    }
    const fixtures::Bytes ones(noise.size(), 0xFF);
    for (const fixtures::Bytes* source : {&std::as_const(noise), &ones}) {
        for (const std::size_t start : {std::size_t{0}, std::size_t{3}}) {
            for (const std::size_t length : kLengths) {
                for (const std::uint16_t carried : kCarried) {
                    SCOPED_TRACE(::testing::Message()
                                 << (source == &ones ? "0xFF" : "random") << " from " << start
                                 << ", " << length << " bytes after " << carried);
                    const std::span<const std::uint8_t> bytes =
                        std::span(*source).subspan(start, length);
                    std::vector<std::uint16_t> fast(length + 1, kUntouched);
                    std::vector<std::uint16_t> plain(length + 1, kUntouched);
                    const std::uint16_t last = PlainRunningSums(carried, bytes, plain);
                    EXPECT_EQ(RunningSums(carried, bytes, fast), last);
                    EXPECT_TRUE(fast == plain);
                    EXPECT_EQ(plain.back(), kUntouched);
                    EXPECT_EQ(last, length == 0 ? carried : plain[length - 1]);
                    EXPECT_EQ(PlainBlockSum(carried, bytes), last);
                    EXPECT_EQ(BlockSum(carried, bytes), last);
                }
            }
        }
    }
}

TEST(ChecksumsTest, StoredChecksumIsHighByteFirst) {
    EXPECT_EQ(StoredChecksum(0x16, 0x2D), 0x162D);
    EXPECT_EQ(StoredChecksum(0x2D, 0x16), 0x2D16);
    EXPECT_EQ(StoredChecksum(0xFF, 0x00), 0xFF00);
}

}  // namespace
}  // namespace cartix
