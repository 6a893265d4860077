#include "checksum/checksums.hpp"

#include <cstring>

namespace cartix {

std::uint8_t ComplementChecksum(std::span<const std::uint8_t> complemented) {
    unsigned sum = 0;
    for (const std::uint8_t byte : complemented) {
        sum += byte;
    }
    return static_cast<std::uint8_t>(0xE7 - sum);
}

std::uint16_t GlobalChecksum(std::span<const std::uint8_t> rom) {
    std::uint16_t sum = 0;
    for (std::size_t offset = 0; offset < rom.size(); ++offset) {
        if (offset != CartridgeHeader::kChecksum && offset != CartridgeHeader::kChecksum + 1) {
            sum = AddToChecksum(sum, rom[offset]);
        }
    }
    return sum;
}

// Eight bytes at a time in vector operations (GCC and Clang compile them to the processor's
// vector instructions, or to plain ones): the eight sums of a group are its prefix sums, found
// in three shifted additions, plus the sum before the group. The bytes after the last whole
// group the plain way.
std::uint16_t RunningSums(std::uint16_t sum, std::span<const std::uint8_t> bytes,
                          std::span<std::uint16_t> sums) {
    using Sums = std::uint16_t __attribute__((vector_size(16)));
    using Group = std::uint8_t __attribute__((vector_size(8)));
    constexpr std::size_t kGroup = sizeof(Group);
    std::size_t i = 0;
    if (bytes.size() >= kGroup) {
        const Sums zero = {};
        Sums before = zero + sum;
        for (; i + kGroup <= bytes.size(); i += kGroup) {
            Group group;
            std::memcpy(&group, bytes.data() + i, sizeof group);
            Sums x = __builtin_convertvector(group, Sums);
            x += __builtin_shufflevector(x, zero, 8, 0, 1, 2, 3, 4, 5, 6);
            x += __builtin_shufflevector(x, zero, 8, 8, 0, 1, 2, 3, 4, 5);
            x += __builtin_shufflevector(x, zero, 8, 8, 8, 8, 0, 1, 2, 3);
            x += before;
            std::memcpy(sums.data() + i, &x, sizeof x);
            before = __builtin_shufflevector(x, x, 7, 7, 7, 7, 7, 7, 7, 7);
        }
        sum = before[0];
    }
    return PlainRunningSums(sum, bytes.subspan(i), sums.subspan(i));
}

std::uint16_t PlainRunningSums(std::uint16_t sum, std::span<const std::uint8_t> bytes,
                               std::span<std::uint16_t> sums) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        sum = AddToChecksum(sum, bytes[i]);
        sums[i] = sum;
    }
    return sum;
}

// A 32-bit total, in a loop that the compiler turns into vector instructions; its low 16 bits
// are the 16-bit sum, since 2^32 is a multiple of 2^16.
std::uint16_t BlockSum(std::uint16_t sum, std::span<const std::uint8_t> bytes) {
    std::uint32_t total = sum;
    for (const std::uint8_t byte : bytes) {
        total += byte;
    }
    return static_cast<std::uint16_t>(total);
}

std::uint16_t PlainBlockSum(std::uint16_t sum, std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
        sum = AddToChecksum(sum, byte);
    }
    return sum;
}

}  // namespace cartix
