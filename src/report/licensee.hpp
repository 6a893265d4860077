#pragma once

#include <cstdint>
#include <string_view>

namespace cartix {

// Publisher name for the licensee fields of a cartridge header. When the old
// licensee code is 0x33 the two new-licensee bytes (0x144 first) select the
// name; otherwise destination * 256 + old code does. Every input yields a
// text: a listed name or one of the two fallback texts.
std::string_view LicenseeName(std::uint8_t newCodeFirst, std::uint8_t newCodeSecond,
                              std::uint8_t destination, std::uint8_t oldCode);

}  // namespace cartix
