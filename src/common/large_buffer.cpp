#include "common/large_buffer.hpp"

#include "common/file_platform.hpp"

namespace cartix {

LargeBuffer::LargeBuffer(std::size_t size) : size_(size) {
    if (size < kLargePage) {
        memory_ = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[size]);
        start_ = memory_.get();
        return;
    }
    // Room to start at a multiple of a large page, and for one more. The whole large pages are
    // asked for, and one more for a rest of at least a quarter of one: clearing a large page
    // costs no more than the page faults of a quarter of it in ordinary pages, so only a smaller
    // rest comes in ordinary pages as it is written, rather than a whole large page cleared for
    // a few bytes.
    memory_ = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[size + 2 * kLargePage]);
    const auto address = reinterpret_cast<std::uintptr_t>(memory_.get());
    start_ = memory_.get() + (kLargePage - address % kLargePage) % kLargePage;
    const std::size_t rest = size % kLargePage;
    PlatformPrefaultMemory(start_, size - rest + (rest >= kLargePage / 4 ? kLargePage : 0));
}

}  // namespace cartix
