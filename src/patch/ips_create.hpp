#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace cartix {

// Why no IPS patch can be made; None when it is made.
enum class IpsCreateFault {
    None,
    TooFar,  // a change lies at or beyond 16 MB, or the new length does not fit in 24 bits
};

struct IpsCreation {
    IpsCreateFault fault = IpsCreateFault::None;
    std::vector<std::uint8_t> patch;  // when the fault is None
};

// The first offset that an IPS record cannot reach: offsets have three bytes.
inline constexpr std::uint64_t kIpsAddressSpace = std::uint64_t{1} << 24;

// Makes an IPS patch that turns `source` into `target`. Records hold exactly the changed bytes
// (every target byte past the source's end counts as changed), two of them joined when the
// unchanged bytes between cost less than a record's header; a run of one byte goes into a run
// record where that is shorter; no record starts at the offset whose bytes spell the end marker,
// it starts a byte earlier; a target shorter than the source gets the new length after the end
// marker. Records are at most 0xFFFF bytes.
IpsCreation CreateIpsPatch(std::span<const std::uint8_t> source,
                           std::span<const std::uint8_t> target);

}  // namespace cartix
