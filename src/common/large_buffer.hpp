#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace cartix {

// Memory for many bytes at once (a whole file, the pages a patch writes), left uninitialised. From
// 2 MB on it starts at a multiple of 2 MB and its pages are asked of the system at once, as
// large pages where the system has them: filling 8 MB then costs a few requests instead of 2048
// page faults, and giving it back at the end about as little.
class LargeBuffer {
  public:
    static constexpr std::size_t kLargePage = std::size_t{2} << 20;

    explicit LargeBuffer(std::size_t size);

    std::span<std::uint8_t> Bytes() const { return {start_, size_}; }

  private:
    std::unique_ptr<std::uint8_t[]> memory_;
    std::uint8_t* start_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace cartix
