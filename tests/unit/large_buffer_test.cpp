#include "common/large_buffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace cartix {
namespace {

// Every byte of the buffer is there to be written (the sanitizers see a byte that is not), and
// from one large page on it starts at a multiple of one.
TEST(LargeBufferTest, HoldsEveryByteAskedForAlignedFromOneLargePageOn) {
    constexpr std::size_t kPage = LargeBuffer::kLargePage;
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, kPage - 1, kPage, kPage + 1, 2 * kPage + 4095}) {
        SCOPED_TRACE(size);
        const LargeBuffer buffer(size);
        const std::span<std::uint8_t> bytes = buffer.Bytes();
        ASSERT_EQ(bytes.size(), size);
        std::fill(bytes.begin(), bytes.end(), 0xA5);
        EXPECT_TRUE(
            std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xA5; }));
        if (size >= kPage) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes.data()) % kPage, 0u);
        }
    }
}

}  // namespace
}  // namespace cartix
