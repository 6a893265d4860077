#include "patch/ups.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

#include "common/crc32.hpp"
#include "patch/bps.hpp"

namespace cartix {

// A UPS patch is the magic "UPS1"; the input size and the output size, in the numbers of BPS;
// the records; and a footer of three little-endian 32-bit CRCs: of the input, of the output,
// and of the patch itself up to that last CRC.
//
// Each record is a number, the count of bytes to pass over from where the last record ended,
// then the bytes to XOR into the file from there, ended by a zero byte, which passes over one
// more byte. A byte past the end of the file being read counts as zero, so the records reach
// over the larger of the two sizes; the target keeps its own size.

namespace {

constexpr std::array<std::uint8_t, 4> kUpsMagic = {'U', 'P', 'S', '1'};
constexpr std::size_t kFooterSize = 12;
constexpr std::size_t kCrcSize = 4;
// The magic, two one-byte numbers, the footer.
constexpr std::size_t kSmallestPatch = kUpsMagic.size() + 2 + kFooterSize;

std::uint32_t LittleEndianWord(std::span<const std::uint8_t> bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

bool HasUpsFrame(std::span<const std::uint8_t> patch) {
    return patch.size() >= kSmallestPatch && StartsWithUpsMagic(patch);
}

struct UpsLayout {
    UpsFault fault = UpsFault::None;
    UpsPatchInfo info;
    std::span<const std::uint8_t> records;
};

UpsLayout ReadLayout(std::span<const std::uint8_t> patch) {
    UpsLayout layout;
    if (!HasUpsFrame(patch)) {
        layout.fault = UpsFault::NotUps;
        return layout;
    }
    const std::span<const std::uint8_t> body = patch.first(patch.size() - kFooterSize);
    std::size_t at = kUpsMagic.size();
    const std::optional<std::uint64_t> inputSize = ReadBpsNumber(body, at);
    const std::optional<std::uint64_t> outputSize =
        inputSize ? ReadBpsNumber(body, at) : std::nullopt;
    if (!outputSize) {
        layout.fault = UpsFault::BadNumber;
        return layout;
    }
    layout.records = body.subspan(at);
    layout.info.inputSize = *inputSize;
    layout.info.outputSize = *outputSize;
    layout.info.inputCrc = LittleEndianWord(patch.subspan(body.size()));
    layout.info.outputCrc = LittleEndianWord(patch.subspan(body.size() + kCrcSize));
    return layout;
}

// Walks the records, checking each against the larger size; with a target, XORs them into it
// (the target holding the source's bytes already, zeros past them).
UpsFault WalkRecords(std::span<const std::uint8_t> records, const UpsPatchInfo& info,
                     std::span<std::uint8_t> target) {
    const std::uint64_t limit = std::max(info.inputSize, info.outputSize);
    std::uint64_t position = 0;
    std::size_t at = 0;
    while (at < records.size()) {
        const std::optional<std::uint64_t> skip = ReadBpsNumber(records, at);
        if (!skip) {
            return UpsFault::BadNumber;
        }
        if (*skip > limit - position) {
            return UpsFault::OutsideFile;
        }
        position += *skip;
        while (true) {
            if (at == records.size()) {
                return UpsFault::Unterminated;
            }
            const std::uint8_t change = records[at++];
            if (change == 0) {
                // The closing zero passes over a byte too, which may be the one past the end.
                ++position;
                break;
            }
            if (position >= limit) {
                return UpsFault::OutsideFile;
            }
            if (position < target.size()) {
                target[static_cast<std::size_t>(position)] ^= change;
            }
            ++position;
        }
    }
    return UpsFault::None;
}

}  // namespace

bool StartsWithUpsMagic(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= kUpsMagic.size() &&
           std::equal(kUpsMagic.begin(), kUpsMagic.end(), bytes.begin());
}

UpsCheck CheckUpsPatch(std::span<const std::uint8_t> patch) {
    if (!HasUpsFrame(patch)) {
        return {UpsFault::NotUps, {}};
    }
    const std::size_t crcAt = patch.size() - kCrcSize;
    if (Crc32(patch.first(crcAt)) != LittleEndianWord(patch.subspan(crcAt))) {
        return {UpsFault::PatchCrc, {}};
    }
    const UpsLayout layout = ReadLayout(patch);
    if (layout.fault != UpsFault::None) {
        return {layout.fault, {}};
    }
    const UpsFault fault = WalkRecords(layout.records, layout.info, {});
    return {fault, fault == UpsFault::None ? layout.info : UpsPatchInfo{}};
}

UpsFault BuildUpsTarget(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> source,
                        std::span<std::uint8_t> target, UpsDirection direction) {
    const UpsLayout layout = ReadLayout(patch);
    if (layout.fault != UpsFault::None) {
        return layout.fault;
    }
    const bool forward = direction == UpsDirection::Forward;
    const UpsPatchInfo& info = layout.info;
    if (source.size() != (forward ? info.inputSize : info.outputSize) ||
        target.size() != (forward ? info.outputSize : info.inputSize)) {
        return UpsFault::WrongSizes;
    }
    const std::size_t kept = std::min(source.size(), target.size());
    std::copy_n(source.begin(), kept, target.begin());
    std::fill(target.begin() + static_cast<std::ptrdiff_t>(kept), target.end(), 0);
    if (const UpsFault fault = WalkRecords(layout.records, info, target); fault != UpsFault::None) {
        return fault;
    }
    return Crc32(target) == (forward ? info.outputCrc : info.inputCrc) ? UpsFault::None
                                                                       : UpsFault::TargetCrc;
}

}  // namespace cartix
