#pragma once

#include <cstdint>
#include <span>

namespace cartix {

// What the header and the footer of a UPS patch say about its two files: the input it was made
// from and the output it makes.
struct UpsPatchInfo {
    std::uint64_t inputSize = 0;
    std::uint64_t outputSize = 0;
    std::uint32_t inputCrc = 0;
    std::uint32_t outputCrc = 0;
};

// Why a UPS patch cannot be applied; None when it can.
enum class UpsFault {
    None,
    NotUps,        // no "UPS1" at the start, or too short to hold a header and a footer
    PatchCrc,      // the patch's own CRC-32, in its last four bytes, is not that of its bytes
    BadNumber,     // a number runs into the footer, or does not fit in 64 bits
    OutsideFile,   // a record reaches past the larger of the two sizes
    Unterminated,  // the last record's bytes run into the footer without their closing zero
    WrongSizes,    // the source or the space for the target is not of the patch's size
    TargetCrc,     // the target made has not the CRC-32 that the patch gives for it
};

struct UpsCheck {
    UpsFault fault = UpsFault::None;
    UpsPatchInfo info;  // when the fault is None
};

// Which way a patch is used: from its input to its output, or back, since each changed byte is
// kept as the XOR of its two values.
enum class UpsDirection { Forward, Reverse };

// True when the bytes start with the four-byte magic of a UPS patch.
bool StartsWithUpsMagic(std::span<const std::uint8_t> bytes);

// Checks a whole patch before anything is read from its source: its magic, its own CRC-32, and
// each record against the sizes it gives. Tells the sizes and CRCs when it finds no fault.
UpsCheck CheckUpsPatch(std::span<const std::uint8_t> patch);

// Makes the target of a patch from its source, into `target`: forward, the source has the
// input's size and the target the output's; in reverse the other way round. Checks the target's
// CRC-32; the patch's own is left to CheckUpsPatch. On a fault `target` holds no meaningful
// bytes.
UpsFault BuildUpsTarget(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> source,
                        std::span<std::uint8_t> target,
                        UpsDirection direction = UpsDirection::Forward);

}  // namespace cartix
