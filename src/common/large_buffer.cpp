#include "common/large_buffer.hpp"

#include "common/file_platform.hpp"

namespace cartix {

LargeBuffer::LargeBuffer(std::size_t size) : size_(size) {
    if (size < kLargePage) {
        memory_ = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[size]);
        start_ = memory_.get();
        return;
    }
    // Whole large pages, and one more so that they can start at a multiple of their size.
    const std::size_t pages = (size + kLargePage - 1) / kLargePage * kLargePage;
    memory_ = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[pages + kLargePage]);
    const auto address = reinterpret_cast<std::uintptr_t>(memory_.get());
    start_ = memory_.get() + (kLargePage - address % kLargePage) % kLargePage;
    PlatformPrefaultMemory(start_, pages);
}

}  // namespace cartix
