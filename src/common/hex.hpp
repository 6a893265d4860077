#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cartix {

// The digits of every hex number the program writes.
inline constexpr std::string_view HexDigits = "0123456789ABCDEF";

// Two upper-case hex digits, leading zero kept.
std::string ByteToHex(std::uint8_t value);

// Four upper-case hex digits, leading zeros kept.
std::string WordToHex(std::uint16_t value);

}  // namespace cartix
