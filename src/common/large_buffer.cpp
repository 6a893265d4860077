#include "common/large_buffer.hpp"

#include "common/file_platform.hpp"

namespace cartix {

LargeBuffer::LargeBuffer(std::size_t size) : size_(size) {
    if (size < kLargePage) {
        memory_ = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[size]);
        start_ = memory_.get();
        return;
    }
    // Room to start at a multiple of a large page. Only the whole large pages are asked for:
    // the rest, less than one, comes in ordinary pages as it is written, rather than a whole
    // large page cleared for it.
    memory_ = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[size + kLargePage]);
    const auto address = reinterpret_cast<std::uintptr_t>(memory_.get());
    start_ = memory_.get() + (kLargePage - address % kLargePage) % kLargePage;
    PlatformPrefaultMemory(start_, size / kLargePage * kLargePage);
}

}  // namespace cartix
