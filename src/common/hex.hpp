#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace cartix {

// The digits of every hex number the program writes.
inline constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// The two digits of every byte value, so that a byte costs one table look-up: F writes a sum
// after every byte it reads, D two digits for every byte of the image.
using ByteDigitTable = std::array<std::array<char, 2>, 256>;

constexpr ByteDigitTable MakeByteDigits() {
    ByteDigitTable digits{};
    for (std::size_t value = 0; value < digits.size(); ++value) {
        digits[value] = {kHexDigits[value >> 4], kHexDigits[value & 0x0F]};
    }
    return digits;
}

inline constexpr ByteDigitTable kByteDigits = MakeByteDigits();

// Two upper-case hex digits, leading zero kept.
inline std::string ByteToHex(std::uint8_t value) {
    return {kByteDigits[value][0], kByteDigits[value][1]};
}

// The four upper-case hex digits of a 16-bit value, leading zeros kept, without building a
// string: F writes one after every byte it sums.
inline std::array<char, 4> WordDigits(std::uint16_t value) {
    std::array<char, 4> digits;
    std::memcpy(digits.data(), kByteDigits[value >> 8].data(), 2);
    std::memcpy(digits.data() + 2, kByteDigits[value & 0xFF].data(), 2);
    return digits;
}

// Four upper-case hex digits, leading zeros kept.
inline std::string WordToHex(std::uint16_t value) {
    const std::array<char, 4> digits = WordDigits(value);
    return {digits.begin(), digits.end()};
}

}  // namespace cartix
