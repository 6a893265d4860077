#include "checksum/checksums.hpp"

#include <gtest/gtest.h>

#include <array>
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
    EXPECT_EQ(kComplementedSize, 25u);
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
    // Large images add up far past 16 bits.
    for (std::size_t size : {std::size_t{32768}, std::size_t{65536}, std::size_t{1} << 20}) {
        SCOPED_TRACE(size);
        const fixtures::Bytes rom = ImageBuilder(size).Pattern().Rom();
        EXPECT_EQ(GlobalChecksum(rom), fixtures::ReferenceChecksum(rom));
    }
    // A ROM that ends inside or before the stored bytes sums what there is.
    const fixtures::Bytes full = ImageBuilder().Pattern().Rom();
    for (std::size_t size : {std::size_t{0}, std::size_t{0x14E}, std::size_t{0x14F}}) {
        SCOPED_TRACE(size);
        const fixtures::Bytes cut = fixtures::CutTo(full, size);
        EXPECT_EQ(GlobalChecksum(cut), fixtures::ReferenceChecksum(cut));
    }
}

TEST(ChecksumsTest, StoredChecksumIsHighByteFirst) {
    EXPECT_EQ(StoredChecksum(0x16, 0x2D), 0x162D);
    EXPECT_EQ(StoredChecksum(0x2D, 0x16), 0x2D16);
    EXPECT_EQ(StoredChecksum(0xFF, 0x00), 0xFF00);
}

}  // namespace
}  // namespace cartix
