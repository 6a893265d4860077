#include "common/large_buffer.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace cartix {
namespace {

// The byte that buffer number `buffer` holds at `index`: different in each buffer and at each
// of the first 251 positions, so that a byte of one buffer seen through another, or at another
// position, shows.
std::uint8_t PatternByte(std::size_t buffer, std::size_t index) {
    return static_cast<std::uint8_t>((index % 251) ^ (buffer * 0x5B));
}

// Buffers of sizes around one and two large pages, all alive at once, each written whole with a
// pattern of its own and read back only after all are written: a buffer that started too far
// into its memory would run past it into a neighbour's (or be reported by the sanitizers), and
// one that shared memory with another would hold that one's bytes. From one large page on, each
// starts at a multiple of one.
TEST(LargeBufferTest, BuffersAliveAtOnceKeepTheirOwnBytesAlignedFromOneLargePageOn) {
    constexpr std::size_t kPage = LargeBuffer::kLargePage;
    const std::size_t sizes[] = {0, 1, 4095, kPage - 1, kPage, kPage + 1, 2 * kPage + 4095};
    std::vector<std::unique_ptr<LargeBuffer>> buffers;
    for (const std::size_t size : sizes) {
        buffers.push_back(std::make_unique<LargeBuffer>(size));
        const std::span<std::uint8_t> bytes = buffers.back()->Bytes();
        ASSERT_EQ(bytes.size(), size);
        for (std::size_t i = 0; i < size; ++i) {
            bytes[i] = PatternByte(buffers.size(), i);
        }
    }
    for (std::size_t b = 0; b < buffers.size(); ++b) {
        const std::span<std::uint8_t> bytes = buffers[b]->Bytes();
        SCOPED_TRACE(bytes.size());
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            wrong += bytes[i] != PatternByte(b + 1, i) ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0u);
        if (bytes.size() >= kPage) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes.data()) % kPage, 0u);
        }
    }
}

}  // namespace
}  // namespace cartix
