#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace cartix {

// What the header and the footer of a BPS patch say about the file it was made for (the
// source) and the file it makes (the target).
struct BpsPatchInfo {
    std::uint64_t sourceSize = 0;
    std::uint64_t targetSize = 0;
    std::uint32_t sourceCrc = 0;
    std::uint32_t targetCrc = 0;
};

// Why a BPS patch cannot be applied; None when it can.
enum class BpsFault {
    None,
    NotBps,         // no "BPS1" at the start, or too short to hold a header and a footer
    PatchCrc,       // the patch's own CRC-32, in its last four bytes, is not that of its bytes
    BadNumber,      // a number runs into the footer, or does not fit in 64 bits
    BadMetadata,    // the metadata runs into the footer
    PastActions,    // the bytes of a TargetRead run into the footer
    PastTarget,     // an action writes past the target size
    OutsideSource,  // a SourceRead or SourceCopy reads outside the source
    OutsideTarget,  // a TargetCopy reads before the target's start or where nothing is written yet
    TargetShort,    // the actions end before the whole target is written
    WrongSizes,     // the source or the space for the target is not of the patch's size
    TargetCrc,      // the target made has not the CRC-32 that the patch gives for it
};

struct BpsCheck {
    BpsFault fault = BpsFault::None;
    BpsPatchInfo info;  // when the fault is None
};

// True when the bytes start with the four-byte magic of a BPS patch.
bool StartsWithBpsMagic(std::span<const std::uint8_t> bytes);

// Copies `length` bytes from `from` on to `to` on, `from` lying before `to`, with the result of
// a copy a byte at a time front to back: where the two overlap, a byte once written is copied
// again, so a short distance repeats a pattern (one byte behind repeats one byte). The copy of
// a TargetCopy.
void CopyForward(std::uint8_t* bytes, std::size_t from, std::size_t to, std::size_t length);
// The same, a byte at a time: the plain form that CopyForward is tested against.
void CopyForwardPlain(std::uint8_t* bytes, std::size_t from, std::size_t to, std::size_t length);

// Reads a number of the patch's encoding at `at` and moves `at` past it; empty when the
// bytes end inside the number or it does not fit in 64 bits.
std::optional<std::uint64_t> ReadBpsNumber(std::span<const std::uint8_t> bytes, std::size_t& at);

// Appends a number in the patch's encoding, the one ReadBpsNumber reads back.
void AppendBpsNumber(std::vector<std::uint8_t>& bytes, std::uint64_t value);

// How many bytes AppendBpsNumber takes for the number: 1 up to 127, 2 up to 16511, and so on.
std::size_t BpsNumberSize(std::uint64_t value);

// Checks a whole patch before anything is read from its source: its magic, its own CRC-32,
// and each action against the sizes it gives. Tells the sizes and CRCs of the source and the
// target when it finds no fault.
BpsCheck CheckBpsPatch(std::span<const std::uint8_t> patch);

// Makes the target of a patch from its source, into `target`, which must have the patch's
// target size, as `source` must have its source size, and checks the target's CRC-32. Any
// patch is refused or applied within those bounds; the patch's own CRC-32 is left to
// CheckBpsPatch. On a fault `target` holds no meaningful bytes.
BpsFault BuildBpsTarget(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> source,
                        std::span<std::uint8_t> target);

}  // namespace cartix
