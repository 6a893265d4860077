#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/file.hpp"
#include "patch/window_cache.hpp"

namespace cartix {

// The length of the magic that starts every IPS patch.
inline constexpr std::size_t kIpsMagicSize = 5;

// How a walk over the records of an IPS patch ended.
enum class IpsRecordsEnd {
    Whole,       // after a whole record at the end of the patch, or at the end marker
    CutShort,    // the patch ends inside a record or inside the new length (kShortRead recorded)
    ReadFailed,  // a read from the patch failed (the failure recorded)
};

// Walks the records of an IPS patch from the patch's position on (just after its magic) up to
// the end marker (with its optional new length) or the end of the patch, reading the patch
// alone: data are passed over by position. Tells whether the patch is whole.
IpsRecordsEnd CheckIpsRecords(File& patch);

// Applies the records of an IPS patch, read from the patch's position on (just after its magic),
// to the target through its cache, up to the end marker (with its optional new length) or the
// end of the patch, and writes the cache back. Failures are recorded with Defer, in the order
// writing record by record would meet them, and the work goes on, except that a read from the
// patch that fails or comes up short ends it at once; data bytes read before that are written.
// Data and runs move in pieces of fixed size.
void ApplyIpsRecords(File& patch, WindowCache& target);

// True when the bytes are the five-byte magic that starts every IPS patch.
bool IsIpsMagic(std::span<const std::uint8_t> bytes);

// True when a record's three offset bytes are the end marker instead.
bool IsIpsEndMarker(std::span<const std::uint8_t> offsetBytes);

// The value of big-endian bytes (offsets, sizes, run lengths, the new length).
std::uint32_t BigEndianValue(std::span<const std::uint8_t> bytes);

}  // namespace cartix
